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
    private $feed;

    public function __construct(Access $access, GroupCommands $groups, TemplateCommands $templates,
                                PartialCommands $snippets, PartialCommands $variables)
    {
        $this->feed = new ChangeFeed($access, $groups, $snippets, $variables);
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
            // The sites of the install this member may switch to (switch_site).
            'sites' => (new Sites($this->access))->usable(),
            // The types create_template takes: a file whose name has none of them is no
            // template here.
            'template_types' => TemplateCommands::knownTypes(),
        ];
    }

    /** Makes another site of the install the session's (Sites::switchTo). */
    public function switchSite(Values $values)
    {
        return ['site_name' => (new Sites($this->access))->switchTo($values->text('site'))];
    }

    public function createXID(Values $values)
    {
        return [];
    }

    /**
     * The whole site for the member (ListAll). As the Template Manager does before it
     * lists, templates whose files were added or edited on disk come into the database
     * first (TemplateFiles), and so do snippets and variables.
     */
    public function listAll(Values $values)
    {
        $snippets = $this->snippets->records();
        $variables = $this->variables->records();
        return new ListAll($this->feed->stateNow(), $snippets, $variables);
    }

    public function changesSince(Values $values)
    {
        return $this->feed->changesSince($values);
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
