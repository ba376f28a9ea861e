<?php

use ExpressionEngine\Service\Addon\Installer;
use Quillet\Module\Hooks;

/**
 * Installs the module (so that members reach it through the control panel) and the hooks
 * that answer its requests, all through ExpressionEngine's Installer. Nothing of its own
 * is stored: no tables, no settings, no actions.
 *
 * Who registers the hooks differs by release. ExpressionEngine 7's Installer does it from
 * $methods: install() and update() add each hook's row or bring it up to date (version,
 * priority), uninstall() removes them. 6's Installer leaves them out; its Add-Ons page
 * then installs, updates or uninstalls the extension itself (Quillet_ext, which declares
 * the same hooks) whenever the extension's rows are missing or older than the add-on, as
 * they are on 6 after each of these steps.
 */
class Quillet_upd extends Installer
{
    public $has_cp_backend = 'y';
    public $has_publish_fields = 'n';
    public $methods = Hooks::METHODS;
}
