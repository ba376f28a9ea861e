<?php

namespace Quillet\Module;

/** The session and the site as a whole: status, the whole tree, logout. */
final class SiteCommands
{
    /** The module protocol this add-on speaks; the client requires it exactly. */
    const API_VERSION = '1.1';

    private $access;
    private $groups;
    private $templates;
    private $snippets;
    private $variables;

    public function __construct(Access $access, GroupCommands $groups, TemplateCommands $templates,
                                PartialCommands $snippets, PartialCommands $variables)
    {
        $this->access = $access;
        $this->groups = $groups;
        $this->templates = $templates;
        $this->snippets = $snippets;
        $this->variables = $variables;
    }

    public function status(Values $values)
    {
        return [
            'logged_in' => true,
            'version' => self::API_VERSION,
            // Saving goes through ExpressionEngine's models, which keep the template
            // files and the database in step: there is nothing to sync by hand.
            'filesync' => false,
            // Saves take the digests of the texts they built on (TextSave).
            'capabilities' => [TextSave::CAPABILITY],
            'is_admin' => $this->access->mayUseModule(),
            'site_label' => (string) ee()->config->item('site_label'),
            'site_name' => (string) ee()->config->item('site_short_name'),
        ];
    }

    public function createXID(Values $values)
    {
        return [];
    }

    public function listAll(Values $values)
    {
        // As the Template Manager does before it lists: templates whose files were
        // added or edited on disk come into the database first.
        ee()->load->library('template');
        try {
            ee()->template->sync_from_files();
        } catch (\Throwable $fault) {
            // A name no file can carry (one that ends in a line break, kept from before
            // the add-on refused such names) stops ExpressionEngine's file system at that
            // group's folder. The listing is what the database holds; the client leaves
            // out what it cannot show.
            error_log('Quillet: the template files could not be synced: ' . $fault->getMessage());
        }

        $groups = $this->groups->visibleGroups();
        $records = [];
        $byID = [];
        $readable = [];
        foreach ($groups as $group) {
            $record = Records::group($group);
            $record['templates'] = [];
            $byID[(int) $group->group_id] = count($records);
            $records[] = $record;
            if ($this->access->mayReadTemplatesIn($group)) {
                $readable[] = (int) $group->group_id;
            }
        }
        // A group the member's role sees but may not edit in shows no templates: the
        // template editor opens none of them for that role.
        foreach ($this->templates->templatesOf($readable) as $template) {
            $records[$byID[(int) $template->group_id]]['templates'][] = Records::template($template);
        }
        $answer = [
            'groups' => $records,
            'variables' => $this->variables->records(),
            'snippets' => $this->snippets->records(),
            'site_name' => (string) ee()->config->item('site_short_name'),
        ];
        $default = ee('Model')->get('TemplateGroup')
            ->filter('site_id', $this->access->siteID())
            ->filter('is_site_default', 'y')
            ->first();
        if ($default && isset($byID[(int) $default->group_id])) {
            $answer['index'] = (int) $default->group_id;
        }
        return $answer;
    }

    /** A one-time address that logs a browser in to the control panel as this member. */
    public function browserLogin(Values $values)
    {
        return ['url' => BrowserLogin::issue(ee()->session->userdata('member_id'), $this->access->siteID())];
    }

    public function logout(Values $values)
    {
        ee()->db->where('member_id', (int) ee()->session->userdata('member_id'))
            ->where('ip_address', ee()->input->ip_address())
            ->delete('online_users');
        ee()->session->destroy();
        ee()->load->library('logger');
        ee()->logger->log_action(lang('member_logged_out'));
        return [];
    }
}
