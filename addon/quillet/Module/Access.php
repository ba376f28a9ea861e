<?php

namespace Quillet\Module;

/**
 * What the member of this control-panel session may do, asked the way the Template
 * Manager asks it: the role's design access, the template groups assigned to the
 * role, and the per-group rights to create, edit, delete and change the settings of
 * templates. Every refusal names what the role lacks.
 */
final class Access
{
    /** @var int */
    private $siteID;

    public function __construct($siteID)
    {
        $this->siteID = (int) $siteID;
    }

    public function siteID()
    {
        return $this->siteID;
    }

    public function isSuperAdmin()
    {
        return ee('Permission')->isSuperAdmin();
    }

    /**
     * True when the member may edit templates in the control panel: design access and
     * at least one template group to edit, or the right to make groups.
     */
    public function mayUseModule()
    {
        if ($this->isSuperAdmin()) {
            return true;
        }
        if (!ee('Permission')->can('access_cp') || !ee('Permission')->can('access_design')) {
            return false;
        }
        if (ee('Permission')->can('create_template_groups')) {
            return true;
        }
        foreach ($this->assignedGroupIDs() as $groupID) {
            if (ee('Permission')->can('edit_templates_template_group_id_' . $groupID)) {
                return true;
            }
        }
        return false;
    }

    /** Ids of the template groups the member's roles are assigned to. */
    public function assignedGroupIDs()
    {
        $assigned = ee()->session->userdata('assigned_template_groups');
        return is_array($assigned) ? array_map('intval', array_keys($assigned)) : [];
    }

    /** True when the member may see the group at all (it is assigned to their role). */
    public function maySeeGroup($group)
    {
        if ((int) $group->site_id !== $this->siteID) {
            return false;
        }
        return $this->isSuperAdmin() || in_array((int) $group->group_id, $this->assignedGroupIDs(), true);
    }

    /**
     * Refuses unless the member may do $right ("create_templates", "edit_templates",
     * "delete_templates", "manage_settings") in the group.
     */
    public function requireInGroup($right, $group)
    {
        if (!$this->maySeeGroup($group)) {
            throw new Refusal('The template group does not exist.');
        }
        if ($this->isSuperAdmin()) {
            return;
        }
        if (!ee('Permission')->can('access_design') || !ee('Permission')->can($right . '_template_group_id_' . $group->group_id)) {
            throw new Refusal(sprintf('Your role may not %s in the template group "%s".', self::describe($right), $group->group_name));
        }
    }

    /** Refuses unless the member has a site-wide right ("create_template_groups", …). */
    public function require($right)
    {
        if ($this->isSuperAdmin()) {
            return;
        }
        if (!ee('Permission')->can('access_design') || !ee('Permission')->can($right)) {
            throw new Refusal(sprintf('Your role may not %s.', self::describe($right)));
        }
    }

    /** PHP in templates: only where the site allows it, and only for Super Admins. */
    public function mayChangePHP()
    {
        return $this->isSuperAdmin() && ee('Config')->getFile()->getBoolean('allow_php');
    }

    private static function describe($right)
    {
        $words = [
            'create_templates' => 'create templates',
            'edit_templates' => 'edit templates',
            'delete_templates' => 'delete templates',
            'manage_settings' => 'change template settings',
            'create_template_groups' => 'create template groups',
            'edit_template_groups' => 'edit template groups',
            'delete_template_groups' => 'delete template groups',
            'create_template_partials' => 'create template partials',
            'edit_template_partials' => 'edit template partials',
            'delete_template_partials' => 'delete template partials',
            'create_template_variables' => 'create template variables',
            'edit_template_variables' => 'edit template variables',
            'delete_template_variables' => 'delete template variables',
        ];
        return isset($words[$right]) ? $words[$right] : str_replace('_', ' ', $right);
    }
}
