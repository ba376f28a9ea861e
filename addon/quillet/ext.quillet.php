<?php

use ExpressionEngine\Service\Addon\Installer;
use Quillet\Module\EditDates;
use Quillet\Module\EditorGuard;
use Quillet\Module\Gate;
use Quillet\Module\Hooks;

/**
 * Answers the module's requests from inside the control panel's own request (see
 * Quillet\Module\Gate for why two hooks), keeps the control panel's editors from saving
 * over a text changed since they were opened (Quillet\Module\EditorGuard), and dates
 * the snippets and variables they save (Quillet\Module\EditDates).
 *
 * Its hooks are ExpressionEngine's Installer's $methods; on ExpressionEngine 6 the Add-Ons
 * page installs and removes them through this class's activate_extension() and
 * disable_extension() (Installer's), and updates them through update_extension().
 */
class Quillet_ext extends Installer
{
    public $methods = Hooks::METHODS;

    public function __construct($settings = [])
    {
        // The extension has no settings: its hooks' rows hold an empty list, which
        // Installer writes back as it is when it registers them again.
        parent::__construct(is_array($settings) ? $settings : []);
    }

    public function sessions_end($session)
    {
        Gate::sessionsEnd($session);
    }

    public function core_boot()
    {
        Gate::coreBoot();
        EditorGuard::coreBoot();
    }

    public function before_template_update($template, $values = [], $modified = [])
    {
        EditorGuard::beforeUpdate('template', $template);
    }

    public function after_template_save($template, $values = [])
    {
        EditorGuard::afterSave('template', $template);
    }

    public function before_snippet_update($snippet, $values = [], $modified = [])
    {
        EditorGuard::beforeUpdate('snippet', $snippet);
        EditDates::stamp($snippet, ['snippet_name', 'snippet_contents', 'site_id']);
    }

    public function after_snippet_save($snippet, $values = [])
    {
        EditorGuard::afterSave('snippet', $snippet);
    }

    public function before_global_variable_update($variable, $values = [], $modified = [])
    {
        EditorGuard::beforeUpdate('global_variable', $variable);
        EditDates::stamp($variable, ['variable_name', 'variable_data', 'site_id']);
    }

    public function after_global_variable_save($variable, $values = [])
    {
        EditorGuard::afterSave('global_variable', $variable);
    }

    /**
     * The Add-Ons page's update of the extension, which comes after the module's: on
     * ExpressionEngine 7 the module's Installer has already brought the hooks up to date,
     * so this runs on 6, whose Installer's activate_extension() only adds rows (an update
     * from 1.0.0, which had two hooks, would keep those twice). The hooks' rows are made
     * again from $methods instead, in one transaction, so that no request in between finds
     * none of them (and hooks a release no longer declares go).
     */
    public function update_extension($current = '')
    {
        if ($current === '' || version_compare($current, $this->version, '>=')) {
            return false;
        }
        ee()->db->trans_start();
        $this->disable_extension();
        $this->activate_extension();
        ee()->db->trans_complete();
        return ee()->db->trans_status() !== false;
    }
}
