<?php

use ExpressionEngine\Service\Addon\Installer;
use Quillet\Module\Hooks;

/**
 * Installs the module (so members reach it through the control panel) and the two
 * hooks that answer its requests. Nothing of its own is stored: no tables, no
 * settings.
 */
class Quillet_upd extends Installer
{
    public $has_cp_backend = 'y';
    public $has_publish_fields = 'n';

    public function install()
    {
        parent::install();
        Hooks::register($this->version);
        return true;
    }

    public function update($current = '')
    {
        if ($current === '' || version_compare($current, $this->version, '==')) {
            return false;
        }
        parent::update($current);
        Hooks::register($this->version);
        return true;
    }

    public function uninstall()
    {
        parent::uninstall();
        Hooks::unregister();
        return true;
    }
}
