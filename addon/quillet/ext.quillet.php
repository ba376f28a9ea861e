<?php

use Quillet\Module\EditDates;
use Quillet\Module\EditorGuard;
use Quillet\Module\Gate;
use Quillet\Module\Hooks;

/**
 * Answers the module's requests from inside the control panel's own request (see
 * Quillet\Module\Gate for why two hooks), keeps the control panel's editors from saving
 * over a text changed since they were opened (Quillet\Module\EditorGuard), and dates
 * the snippets and variables they save (Quillet\Module\EditDates).
 */
class Quillet_ext
{
    public $version;
    public $settings = [];

    public function __construct($settings = [])
    {
        $this->settings = is_array($settings) ? $settings : [];
        $this->version = ee('Addon')->get('quillet')->getVersion();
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

    public function activate_extension()
    {
        Hooks::register($this->version);
    }

    public function update_extension($current = '')
    {
        if ($current === '' || $current === $this->version) {
            return false;
        }
        Hooks::register($this->version);
        return true;
    }

    public function disable_extension()
    {
        Hooks::unregister();
    }
}
