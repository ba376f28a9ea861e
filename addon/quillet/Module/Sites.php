<?php

namespace Quillet\Module;

/**
 * The sites of a multi-site install (ExpressionEngine's Multiple Site Manager) that the
 * member may work on through Quillet: where their roles may use the control panel and
 * its Template Manager (a Super Admin: every site). With the Multiple Site Manager off,
 * the session's site alone.
 *
 * The control panel keeps the site of a session in the cookie "cp_last_site_id", which
 * it reads before the session starts, so that every right of the session is that site's;
 * its site switcher sets that cookie. switchTo() sets it the same way: the next request
 * is the other site's, with the member's rights there.
 */
final class Sites
{
    private $access;

    public function __construct(Access $access)
    {
        $this->access = $access;
    }

    /** [{"id", "short_name", "label"}, ...] by label, the session's own among them. */
    public function usable()
    {
        if (!self::multipleSites()) {
            return [[
                'id' => $this->access->siteID(),
                'short_name' => (string) ee()->config->item('site_short_name'),
                'label' => (string) ee()->config->item('site_label'),
            ]];
        }
        $allowed = $this->access->isSuperAdmin() ? null : $this->sitesOfRoles();
        $sites = [];
        foreach (ee()->db->select('site_id, site_name, site_label')->from('sites')
            ->order_by('site_label', 'asc')->order_by('site_id', 'asc')->get()->result() as $site) {
            $id = (int) $site->site_id;
            if ($allowed === null || isset($allowed[$id]) || $id === $this->access->siteID()) {
                $sites[] = ['id' => $id, 'short_name' => (string) $site->site_name, 'label' => (string) $site->site_label];
            }
        }
        return $sites;
    }

    /** Makes the site of that short name the session's, as the control panel's site switcher does. */
    public function switchTo($shortName)
    {
        foreach ($this->usable() as $site) {
            if ($site['short_name'] !== $shortName) {
                continue;
            }
            if ($site['id'] !== $this->access->siteID()) {
                ee()->input->set_cookie('cp_last_site_id', $site['id'], 0);
                ee()->config->site_prefs('', $site['id']);
            }
            return (string) ee()->config->item('site_short_name');
        }
        throw new Refusal(Problem::NOT_FOUND, Text::get('site_not_yours'));
    }

    private static function multipleSites()
    {
        return ee()->config->item('multiple_sites_enabled') === 'y';
    }

    /** The ids of the sites where the member's roles may use the control panel and its Template Manager. */
    private function sitesOfRoles()
    {
        $member = ee()->session->getMember();
        $roles = $member ? $member->getAllRoles()->pluck('role_id') : [];
        if (!$roles) {
            return [];
        }
        $rights = [];
        foreach (ee()->db->select('site_id, permission')->from('permissions')
            ->where_in('role_id', $roles)
            ->where_in('permission', ['can_access_cp', 'can_access_design'])
            ->get()->result() as $row) {
            $rights[(int) $row->site_id][$row->permission] = true;
        }
        $sites = [];
        foreach ($rights as $siteID => $has) {
            if (count($has) === 2) {
                $sites[$siteID] = true;
            }
        }
        return $sites;
    }
}
