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
 * An address holds 160 random bits and is kept only as its SHA-256, in the install's
 * file cache. It serves once, within a minute, and only a browser at the client address
 * (as ExpressionEngine sees it) that asked for it: one opened anywhere else, late or a
 * second time leads to the login page. Every entry is removed when it is used, refused or
 * found expired; issuing an address sweeps the expired ones.
 *
 * A browser that already has a session keeps it: a control-panel session of the same
 * member goes on to the control panel as it is; a session of another member is told so
 * and nothing changes, so that an address cannot switch someone's browser to another
 * member. Where
 * the site allows one login per member (allow_multi_logins "n"), no address is issued:
 * the browser's session would be a second one. The browser's session is the Quillet
 * session's equal: its two-factor step counts as given, since the Quillet session gave
 * it before it could ask.
 */
final class BrowserLogin
{
    const LIFETIME = 60;
    const KEY_PREFIX = '/quillet/browser_login/';

    /** A new address for the member, relative to the control panel's script. */
    public static function issue($memberID, $siteID)
    {
        if (ee()->config->item('allow_multi_logins') === 'n') {
            ee()->lang->loadfile('login');
            throw new Refusal(Problem::NOT_ALLOWED, lang('multi_login_warning'));
        }
        self::sweep();
        $token = bin2hex(random_bytes(20));
        $saved = self::cache()->save(self::key($token), [
            'member_id' => (int) $memberID,
            'site_id' => (int) $siteID,
            'ip_address' => (string) ee()->input->ip_address(),
            'expires' => time() + self::LIFETIME,
        ], self::LIFETIME, \Cache::GLOBAL_SCOPE);
        if (!$saved) {
            throw new Refusal(null, Text::get('login_cache_not_writable'));
        }
        return ModuleRequest::script() . '?/cp/addons/settings/quillet/open_control_panel&token=' . $token;
    }

    /** Opens a control-panel session for the address's member and goes to its home page. */
    public static function open($token)
    {
        $entry = self::redeem($token);
        if ($entry === null) {
            // Used, late, elsewhere or made up: the member logs in by hand.
            Answer::seeOther(ModuleRequest::script() . '?/cp/login');
        }
        $member = ee('Model')->get('Member', $entry['member_id'])->first();
        if (!$member || $member->isBanned() || ee()->config->item('allow_multi_logins') === 'n') {
            Answer::seeOther(ModuleRequest::script() . '?/cp/login');
        }
        $current = (int) ee()->session->userdata('member_id');
        if ($current !== 0 && $current !== (int) $entry['member_id']) {
            show_error(Text::get('login_other_member'), 409);
        }
        if ($current !== 0 && ee()->session->userdata('admin_sess')) {
            Answer::seeOther(self::home(ee()->session->userdata('session_id'), ee()->session->userdata('fingerprint')));
        }
        ee()->load->library('auth');
        ee()->load->library('logger');
        $row = ee()->db->where('member_id', $entry['member_id'])->get('members')->row();
        $result = new \Auth_result($row);
        $result->start_session(true);
        $session = ee('Model')->get('Session', $result->session_id())->first();
        if ($session && $session->mfa_flag !== 'skip') {
            $session->mfa_flag = 'skip';
            $session->save();
        }
        Answer::seeOther(self::home($result->session_id(), ee()->session->userdata('fingerprint')));
    }

    /**
     * The control panel's home page. As the login form's own answer does: with sessions
     * in the URL, S carries the session id ("s") or the browser's fingerprint ("cs").
     */
    private static function home($sessionID, $fingerprint)
    {
        $home = ModuleRequest::script() . '?/cp/homepage';
        $type = ee()->config->item('cp_session_type');
        if ($type === 's') {
            $home .= '&S=' . $sessionID;
        } elseif ($type === 'cs') {
            $home .= '&S=' . $fingerprint;
        }
        return $home;
    }

    /**
     * The address's entry, taken out so that it serves once; null when there is none or
     * it may not serve this browser (the entry is gone then too).
     */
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
        $here = (string) ee()->input->ip_address();
        if (!isset($entry['expires'], $entry['site_id'], $entry['ip_address'], $entry['member_id'])
            || $entry['expires'] < time()
            || (int) $entry['site_id'] !== (int) ee()->config->item('site_id')
            || !hash_equals((string) $entry['ip_address'], $here)) {
            return null;
        }
        return $entry;
    }

    /**
     * Removes the entries whose minute is over. The file cache keeps a global key
     * "/quillet/browser_login/<sha256>" as the file quillet/browser_login/<sha256> in its
     * folder, and removes one it finds expired when it is read.
     */
    private static function sweep()
    {
        $folder = rtrim((string) PATH_CACHE, '/') . '/quillet/browser_login';
        $names = is_dir($folder) ? @scandir($folder) : false;
        if (!is_array($names)) {
            return;
        }
        $cache = self::cache();
        foreach ($names as $name) {
            if (!preg_match('/^[0-9a-f]{64}$/', $name)) {
                continue;
            }
            $entry = $cache->get(self::KEY_PREFIX . $name, \Cache::GLOBAL_SCOPE);
            if (is_array($entry) && isset($entry['expires']) && $entry['expires'] < time()) {
                $cache->delete(self::KEY_PREFIX . $name, \Cache::GLOBAL_SCOPE);
            }
        }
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
