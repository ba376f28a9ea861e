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
     * True when the member may $right ("create_templates", "edit_templates",
     * "delete_templates", "manage_settings") in a group they see.
     */
    public function mayInGroup($right, $group)
    {
        if (!$this->maySeeGroup($group)) {
            return false;
        }
        return $this->isSuperAdmin()
            || (ee('Permission')->can('access_design') && ee('Permission')->can($right . '_template_group_id_' . $group->group_id));
    }

    /**
     * True when the member may read the texts of the group's templates: as the template
     * editor opens a template only for a role that may edit templates in its group.
     */
    public function mayReadTemplatesIn($group)
    {
        return $this->mayInGroup('edit_templates', $group);
    }

    /** Whether the member may reach the Template Manager at all. */
    public function mayReachTemplateManager()
    {
        return $this->isSuperAdmin() || (ee('Permission')->can('access_cp') && ee('Permission')->can('access_design'));
    }

    /** Refuses unless the member may do $right in the group (see mayInGroup). */
    public function requireInGroup($right, $group)
    {
        if (!$this->maySeeGroup($group)) {
            throw new Refusal(Problem::NOT_FOUND, Text::get('group_not_found'));
        }
        if (!$this->mayInGroup($right, $group)) {
            throw new Refusal(Problem::NOT_ALLOWED, Text::get('role_may_not_in_group', self::describe($right), $group->group_name));
        }
    }

    /** True when the member has a site-wide right ("create_template_groups", …). */
    public function may($right)
    {
        return $this->isSuperAdmin() || (ee('Permission')->can('access_design') && ee('Permission')->can($right));
    }

    /** Refuses unless the member has a site-wide right. */
    public function require($right)
    {
        if (!$this->may($right)) {
            throw new Refusal(Problem::NOT_ALLOWED, Text::get('role_may_not', self::describe($right)));
        }
    }

    /** PHP in templates: only where the site allows it, and only for Super Admins. */
    public function mayChangePHP()
    {
        return $this->isSuperAdmin() && ee('Config')->getFile()->getBoolean('allow_php');
    }

    private static function describe($right)
    {
        $text = Text::get('right_' . $right);
        return $text === 'quillet_right_' . $right ? str_replace('_', ' ', $right) : $text;
    }
}
