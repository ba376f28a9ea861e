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
    'quillet_yes' => 'Yes',
    'quillet_no' => 'No',
];
