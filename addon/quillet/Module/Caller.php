<?php

namespace Quillet\Module;

/**
 * Who asks, judged as the control panel judges a session before it serves any page
 * (ExpressionEngine's Core::run_cp()), and before anything of the request's body is
 * read: a session that still owes its two-factor code, a banned member or address, a
 * role that may not reach the Template Manager get a refusal of their own kind and
 * nothing else. Asked from the sessions_end hook, where the session is the hook's
 * argument (ee()->session is not set yet).
 */
final class Caller
{
    /** @var object ExpressionEngine's session library */
    private $session;

    public function __construct($session)
    {
        $this->session = $session;
    }

    private function userdata($key, $default = null)
    {
        $data = is_object($this->session) && is_array($this->session->userdata) ? $this->session->userdata : [];
        return array_key_exists($key, $data) ? $data[$key] : $default;
    }

    private function member()
    {
        return is_object($this->session) && method_exists($this->session, 'getMember') ? $this->session->getMember() : null;
    }

    /** A member is logged in (the session may still lack a control-panel login). */
    public function hasMember()
    {
        return !empty($this->userdata('member_id'));
    }

    /** The session is a control-panel login. */
    public function hasControlPanelSession()
    {
        return $this->hasMember() && !empty($this->userdata('admin_sess'));
    }

    private function isSuperAdmin()
    {
        $member = $this->member();
        return $member && $member->isSuperAdmin();
    }

    /**
     * A member in the Banned role, or, for anyone but a Super Admin, an address the site
     * bans: the control panel answers them "not authorized" whatever they ask.
     */
    public function banned()
    {
        if (!$this->hasMember()) {
            return null;
        }
        $member = $this->member();
        if (($member && $member->isBanned()) || (!$this->isSuperAdmin() && $this->session->ban_check('ip'))) {
            return new Refusal(Problem::BANNED, Text::get('banned'));
        }
        return null;
    }

    /**
     * A login whose two-factor step is owed (its password was given, its code not), or a
     * member whose role requires two-factor login and who has not set it up: the control
     * panel sends such a session to its two-factor pages and serves nothing else.
     */
    public function owesSecondFactor()
    {
        if (!self::secondFactorEnforced()) {
            return null;
        }
        $enabled = ee()->config->item('enable_mfa');
        if (($enabled === false || $enabled === 'y') && $this->userdata('mfa_flag', 'skip') !== 'skip') {
            return new Refusal(Problem::MFA_REQUIRED, Text::get('mfa_required'));
        }
        $member = $this->member();
        if ($member && $member->enable_mfa !== true && $this->roleRequiresSecondFactor($member)) {
            return new Refusal(Problem::MFA_REQUIRED, Text::get('mfa_setup_required'));
        }
        return null;
    }

    /** Whether the member may reach the Template Manager at all (its pages ask this first). */
    public function lacksDesignAccess()
    {
        $member = $this->member();
        if (!$member || $member->isSuperAdmin() || ($member->can('access_cp') && $member->can('access_design'))) {
            return null;
        }
        return new Refusal(Problem::NO_DESIGN_ACCESS, Text::get('no_design_access'));
    }

    /**
     * ExpressionEngine 7 asks for the code of every member who enabled it; 6 only with a
     * valid Pro licence.
     */
    private static function secondFactorEnforced()
    {
        if (defined('APP_VER') && version_compare(APP_VER, '7.0.0', '>=')) {
            return true;
        }
        try {
            return defined('IS_PRO') && IS_PRO && ee('pro:Access')->hasValidLicense();
        } catch (\Throwable $unavailable) {
            return false;
        }
    }

    private function roleRequiresSecondFactor($member)
    {
        $role = $member->PrimaryRole;
        if (!$role) {
            return false;
        }
        $settings = $role->RoleSettings->filter('site_id', ee()->config->item('site_id'))->first();
        return $settings && ($settings->require_mfa === true || $settings->require_mfa === 'y');
    }
}
