<?php

namespace Quillet\Module;

/** Template groups: listing, creating, renaming, deleting, the site's default. */
final class GroupCommands
{
    private $access;

    public function __construct(Access $access)
    {
        $this->access = $access;
    }

    /**
     * The groups the member may see, in the Template Manager's order: their rows (id,
     * name, site), which is all that the listing and the rights read of them.
     */
    public function visibleGroups()
    {
        $groups = ee()->db->select('group_id, site_id, group_name, group_order, is_site_default')
            ->from('template_groups')
            ->where('site_id', $this->access->siteID())
            ->order_by('group_order', 'asc')
            ->order_by('group_name', 'asc')
            ->get()
            ->result();
        $visible = [];
        foreach ($groups as $group) {
            if ($this->access->maySeeGroup($group)) {
                $visible[] = $group;
            }
        }
        return $visible;
    }

    /** The id of the site's default group, whether or not the member sees it; null when it has none. */
    public function siteDefaultID()
    {
        $row = ee()->db->select('group_id')
            ->from('template_groups')
            ->where('site_id', $this->access->siteID())
            ->where('is_site_default', 'y')
            ->order_by('group_id', 'asc')
            ->limit(1)
            ->get()
            ->row();
        return $row ? (int) $row->group_id : null;
    }

    public function find(Values $values, $key)
    {
        $group = ee('Model')->get('TemplateGroup', $values->id($key))
            ->filter('site_id', $this->access->siteID())
            ->first();
        if (!$group || !$this->access->maySeeGroup($group)) {
            throw new Refusal(Problem::NOT_FOUND, Text::get('group_not_found'));
        }
        return $group;
    }

    public function listGroups(Values $values)
    {
        return ['groups' => array_map([Records::class, 'group'], $this->visibleGroups())];
    }

    public function createGroup(Values $values)
    {
        $this->access->require('create_template_groups');
        $group = ee('Model')->make('TemplateGroup');
        $group->site_id = $this->access->siteID();
        $group->group_name = $values->name('group_name', 'group');
        $group->is_site_default = false;
        $ownRole = null;
        if (!$this->access->isSuperAdmin() && !ee('Permission')->can('admin_roles')) {
            // As the control panel does for a member who cannot manage roles: their
            // role gets the new group, with the rights to work in it.
            $ownRole = ee()->session->getMember()->PrimaryRole;
            $group->Roles = ee('Model')->get('Role', $ownRole->getId())->all();
        }
        Saving::validateAndSave($group);
        if ($ownRole) {
            foreach (['create_templates', 'edit_templates', 'delete_templates', 'manage_settings'] as $right) {
                ee('Model')->make('Permission', [
                    'role_id' => $ownRole->getId(),
                    'site_id' => $this->access->siteID(),
                    'permission' => 'can_' . $right . '_template_group_id_' . $group->getId(),
                ])->save();
            }
        }
        return ['group_id' => (int) $group->group_id, 'group' => Records::group($group)];
    }

    public function renameGroup(Values $values)
    {
        $this->access->require('edit_template_groups');
        $group = $this->find($values, 'group_id');
        $group->group_name = $values->name('new_name', 'group');
        Saving::validateAndSave($group);
        return [];
    }

    public function deleteGroup(Values $values)
    {
        $this->access->require('delete_template_groups');
        $group = $this->find($values, 'group_id');
        if ($group->is_site_default) {
            throw new Refusal(Problem::NOT_ALLOWED, Text::get('default_group_undeletable'));
        }
        $group->delete();
        return [];
    }

    public function setSiteDefault(Values $values)
    {
        $this->access->require('edit_template_groups');
        $group = $this->find($values, 'group_id');
        $group->is_site_default = true;
        Saving::validateAndSave($group);
        return [];
    }
}
