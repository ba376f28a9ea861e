<?php

namespace Quillet\Module;

/**
 * Logs a browser in to the control panel as the member of a Quillet session, without
 * their password passing through the browser. ExpressionEngine 6 and 7 take their login
 * form only with the token cookie that came with the form, so a page of the desktop's
 * own cannot post it; instead the member's Quillet session asks for a one-time address
 * ("browser_login"), and the browser opening it ("open_control_panel") gets a control
 * panel session of its own, as the login form would have given it.
 *
 * An address holds 160 random bits, is good for one use within a minute, and is kept
 * only as its SHA-256 in the install's file cache.
 */
final class BrowserLogin
{
    const LIFETIME = 60;
    const KEY_PREFIX = '/quillet/browser_login/';

    /** A new address for the member, relative to the control panel's script. */
    public static function issue($memberID, $siteID)
    {
        $token = bin2hex(random_bytes(20));
        $cache = self::cache();
        $saved = $cache->save(self::key($token), [
            'member_id' => (int) $memberID,
            'site_id' => (int) $siteID,
            'expires' => time() + self::LIFETIME,
        ], self::LIFETIME, \Cache::GLOBAL_SCOPE);
        if (!$saved) {
            throw new Refusal('The site could not keep a login address: its cache folder is not writable.');
        }
        return ModuleRequest::script() . '?/cp/addons/settings/quillet/open_control_panel&token=' . $token;
    }

    /** Opens a control-panel session for the address's member and goes to its home page. */
    public static function open($token)
    {
        $entry = self::redeem($token);
        if ($entry === null) {
            // Used, late or made up: the member logs in by hand.
            Answer::seeOther(ModuleRequest::script() . '?/cp/login');
        }
        $member = ee()->db->where('member_id', $entry['member_id'])->get('members')->row();
        if (!$member) {
            Answer::seeOther(ModuleRequest::script() . '?/cp/login');
        }
        ee()->load->library('auth');
        ee()->load->library('logger');
        $result = new \Auth_result($member);
        $result->start_session(true);

        // As the login form's own answer does: with sessions in the URL, S carries the
        // session id ("s") or the browser's fingerprint ("cs").
        $home = ModuleRequest::script() . '?/cp/homepage';
        $type = ee()->config->item('cp_session_type');
        if ($type === 's') {
            $home .= '&S=' . $result->session_id();
        } elseif ($type === 'cs') {
            $home .= '&S=' . ee()->session->userdata('fingerprint');
        }
        Answer::seeOther($home);
    }

    /** The address's entry, taken out so that it serves once; null when there is none. */
    private static function redeem($token)
    {
        if (!is_string($token) || !preg_match('/^[0-9a-f]{40}$/', $token)) {
            return null;
        }
        $cache = self::cache();
        $key = self::key($token);
        $entry = $cache->get($key, \Cache::GLOBAL_SCOPE);
        // Whoever deletes it first has it: two browsers racing get one session.
        if (!is_array($entry) || !$cache->delete($key, \Cache::GLOBAL_SCOPE)) {
            return null;
        }
        if ($entry['expires'] < time() || (int) $entry['site_id'] !== (int) ee()->config->item('site_id')) {
            return null;
        }
        return $entry;
    }

    private static function key($token)
    {
        return self::KEY_PREFIX . hash('sha256', $token);
    }

    /** The file cache, whatever cache the site uses for pages: it must outlive a request. */
    private static function cache()
    {
        ee()->load->driver('cache');
        return ee()->cache->file;
    }
}
