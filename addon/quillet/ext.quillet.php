<?php

use Quillet\Module\Gate;
use Quillet\Module\Hooks;

/**
 * Answers the module's requests from inside the control panel's own request (see
 * Quillet\Module\Gate for why two hooks).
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
