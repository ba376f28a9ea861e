<?php

$lang = [
    'quillet_module_name' => 'Quillet',
    'quillet_module_description' => 'Edit this site\'s templates, snippets and global variables as files with Quillet.',
    'quillet_overview' => 'Quillet connects to this control panel as you and shows the template groups, templates, snippets and global variables that you may edit here as files in a folder on your desktop. It has no settings of its own: what each member may see and change is what their role allows in the Template Manager.',
    'quillet_api_version' => 'Protocol version',
    'quillet_templates_as_files' => 'Templates saved as files',
    'quillet_php_in_templates' => 'PHP in templates',
    'quillet_your_access' => 'Your access',
    'quillet_access_full' => 'You may edit every template group of this site.',
    'quillet_access_some' => 'You may edit these template groups: %s',
    'quillet_access_none' => 'Your role may not edit templates in the control panel, so Quillet will not connect for you.',
    'quillet_col_item' => 'Setting',
    'quillet_col_value' => 'Value',
    'quillet_yes' => 'Yes',
    'quillet_no' => 'No',

    // Who asks: what the control panel would not serve this session.
    'quillet_mfa_required' => 'This login still owes its two-factor code: the control panel serves nothing else until it is given.',
    'quillet_mfa_setup_required' => 'Your role requires two-factor login: set it up in the control panel first.',
    'quillet_banned' => 'The control panel does not serve this member or this address: it is banned.',
    'quillet_no_design_access' => 'Your role may not use the Template Manager of this site.',
    'quillet_xid_mismatch' => 'The XID of this request is not the session\'s; nothing was changed.',

    // The request itself.
    'quillet_too_large' => 'The request is larger than this site takes (at most %d bytes: %s); nothing was read or changed.',
    'quillet_limit_post_max_size' => 'PHP\'s post_max_size',
    'quillet_limit_memory' => 'an eighth of PHP\'s memory_limit',
    'quillet_no_data' => 'The request has no data.',
    'quillet_not_json' => 'The request data is not a JSON object.',
    'quillet_no_command' => 'The request names no command.',
    'quillet_unknown_command' => 'Unknown command: this add-on answers no command of that name.',
    'quillet_must_post' => 'The command %s changes the site and must be sent as POST.',
    'quillet_could_not' => 'The site could not carry out %s: %s',
    'quillet_database_error' => 'its database refused it (error %s).',
    'quillet_internal_error' => 'ExpressionEngine stopped with an error; the server\'s PHP error log has its details.',
    'quillet_answer_not_written' => 'The answer could not be written.',
    'quillet_out_of_memory' => 'The site stopped while carrying out the command; the server\'s PHP error log has its details.',

    // Values of a command.
    'quillet_value_missing' => '"%s" is missing.',
    'quillet_value_not_positive' => '"%s" must be a positive number.',
    'quillet_value_not_whole' => '"%s" must be a whole number.',
    'quillet_value_not_text' => '"%s" must be text.',
    'quillet_value_not_base64' => '"%s" is not Base64.',
    'quillet_value_not_digests' => '"%s" must be a list of 1 to %d SHA-256 digests.',
    'quillet_name_empty' => '"%s" must not be empty.',
    'quillet_name_slash' => 'A name cannot contain "/".',
    'quillet_name_control' => 'A name cannot contain line breaks, tabs or other control characters.',
    'quillet_name_blanks' => 'A name cannot begin or end with a space.',
    'quillet_name_not_utf8' => 'A name must be UTF-8 text.',
    'quillet_name_reserved' => 'This name is reserved by ExpressionEngine.',

    // What a member may do.
    'quillet_group_not_found' => 'The template group does not exist.',
    'quillet_template_not_found' => 'The template does not exist.',
    'quillet_item_not_found' => 'The %s does not exist.',
    'quillet_role_may_not_in_group' => 'Your role may not %s in the template group "%s".',
    'quillet_role_may_not' => 'Your role may not %s.',
    'quillet_right_create_templates' => 'create templates',
    'quillet_right_edit_templates' => 'edit templates',
    'quillet_right_delete_templates' => 'delete templates',
    'quillet_right_manage_settings' => 'change template settings',
    'quillet_right_create_template_groups' => 'create template groups',
    'quillet_right_edit_template_groups' => 'edit template groups',
    'quillet_right_delete_template_groups' => 'delete template groups',
    'quillet_right_create_template_partials' => 'create template partials',
    'quillet_right_edit_template_partials' => 'edit template partials',
    'quillet_right_delete_template_partials' => 'delete template partials',
    'quillet_right_create_template_variables' => 'create template variables',
    'quillet_right_edit_template_variables' => 'edit template variables',
    'quillet_right_delete_template_variables' => 'delete template variables',
    'quillet_snippet' => 'snippet',
    'quillet_variable' => 'global variable',
    'quillet_template' => 'template',

    // Templates and groups.
    'quillet_default_group_undeletable' => 'The site\'s default template group cannot be deleted.',
    'quillet_unknown_type' => 'This site has no template type of that name.',
    'quillet_name_taken_in_group' => 'The template group "%s" already has a template of that name.',
    'quillet_replaces_not_there' => 'The template group "%s" has no template of that name for the move to replace.',
    'quillet_php_stage' => 'The PHP setting must be off, input or output.',
    'quillet_php_super_admins' => 'Only a Super Admin may change PHP parsing of templates.',
    'quillet_php_not_allowed' => 'This site does not allow PHP in templates ($config[\'allow_php\']).',
    'quillet_negative_refresh' => 'The cache refresh interval cannot be negative.',
    'quillet_negative_hits' => 'The hit count cannot be negative.',
    'quillet_refused_by_ee' => 'ExpressionEngine refused the change.',

    // Saving a text.
    'quillet_conflict' => 'The %s was changed on the site since it was loaded; nothing was saved.',
    'quillet_not_kept' => 'The %s was not saved: the site\'s database would keep %d of its %d bytes (a text longer than it holds, or bytes that are not UTF-8).',
    'quillet_not_taken' => 'The %s was not saved: the site\'s database does not take its text (a text longer than it holds, or bytes that are not UTF-8).',
    'quillet_not_served' => 'The %s was not saved: %s %s',
    'quillet_file_not_written' => 'its file %s could not be written (%s).',
    'quillet_file_not_writable' => 'it is not writable',
    'quillet_file_disk_full' => 'the disk is full',
    'quillet_file_not_holding' => 'it does not hold the saved text',
    'quillet_file_restored_gone' => 'The site serves the text it had before.',
    'quillet_file_removed_left' => 'The file it left was removed: the site serves the text it had before.',
    'quillet_file_left' => 'The file it left could not be removed: the site serves that file until it is.',
    'quillet_file_restored' => 'The file holds its earlier text again, which the site serves.',
    'quillet_file_removed' => 'Its earlier text could not be written back either, so the file was removed: the site serves the text kept in its database.',
    'quillet_file_stuck' => 'Its earlier text could neither be written back nor the file removed: the site serves what the file holds now until it is repaired.',

    // The sites of a multi-site install.
    'quillet_site_not_yours' => 'There is no site of that short name in this install that you may use.',

    // The change feed.
    'quillet_token_unreadable' => 'The change token is not one this site handed out: list the site again.',
    'quillet_token_not_yours' => 'The change token was handed out for another site or member: list the site again.',

    // The control panel's editors.
    'quillet_editor_not_saved' => 'Not saved: changed since you opened it',
    'quillet_editor_changed_by' => 'This %s was saved on the site by %s (%s) after you opened it here, so your text was not saved.',
    'quillet_editor_changed_at' => 'This %s was changed on the site (%s) after you opened it here, so your text was not saved.',
    'quillet_editor_changed' => 'This %s was changed on the site after you opened it here, so your text was not saved.',
    'quillet_editor_kept' => 'Your text is still in the editor below. Save again to replace the site\'s text with yours, or reload the page to see the site\'s.',
    'quillet_editor_lost_race' => 'This %s was saved on the site a moment ago, while your save was under way, so your text was not saved. Go back to your text with your browser, copy it, and open the editor again.',

    // The one-time browser login.
    'quillet_login_cache_not_writable' => 'The site could not keep a login address: its cache folder is not writable.',
    'quillet_login_other_member' => 'This browser is logged in to the control panel as another member. Log out of the control panel here first, then choose Log In to Control Panel in Quillet again.',
];
