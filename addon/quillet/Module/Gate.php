<?php

namespace Quillet\Module;

/**
 * Where module requests meet ExpressionEngine. No controller of the control panel
 * answers the module's URLs, so the add-on answers them from two hooks:
 *
 * - sessions_end: the session is known and ExpressionEngine has not yet checked the
 *   request's token. A request without a control-panel session is sent to the login
 *   page (the client reads that page as a lapsed session and logs in again); a POST
 *   whose XID is not the session's token, or whose body PHP could not take, is
 *   answered here, before ExpressionEngine would answer it with its "form has expired"
 *   error page.
 * - core_boot: the session, language and token check are done, the control panel's
 *   routing is not: the command is carried out and answered, and the request ends.
 */
final class Gate
{
    public static function sessionsEnd($session)
    {
        $request = ModuleRequest::fromGlobals();
        if ($request === null) {
            return;
        }
        if (self::opensControlPanel($request)) {
            return; // a browser without a session yet: core_boot gives it one
        }
        $userdata = is_object($session) && is_array($session->userdata) ? $session->userdata : [];
        if (empty($userdata['member_id']) || empty($userdata['admin_sess'])) {
            Answer::seeOther(ModuleRequest::script() . '?/cp/login');
        }
        if ($request->method !== 'POST') {
            return;
        }
        $token = self::sessionToken(isset($userdata['session_id']) ? $userdata['session_id'] : '');
        // A site whose owner switched ExpressionEngine's token check off keeps no token:
        // its control panel's own forms go unchecked, and so do the module's changes.
        $checked = !bool_config_item('disable_csrf_protection');
        if ($checked && ($request->xid === null || $token === '' || !hash_equals($token, $request->xid))) {
            Answer::json(self::envelope(
                Dispatcher::refused('The XID of this request is not the session\'s; nothing was changed.'),
                $token
            ));
        }
        if ($request->fault !== null) {
            Answer::json(self::envelope(Dispatcher::refused($request->fault), $token));
        }
    }

    public static function coreBoot()
    {
        $request = ModuleRequest::fromGlobals();
        if ($request === null) {
            return;
        }
        if (self::opensControlPanel($request)) {
            BrowserLogin::open(isset($request->data['token']) ? $request->data['token'] : null);
        }
        if (!ee()->session->userdata('member_id') || !ee()->session->userdata('admin_sess')) {
            Answer::seeOther(ModuleRequest::script() . '?/cp/login');
        }
        // Anything printed while the command runs (notices of older add-ons or PHP
        // deprecations) stays out of the answer.
        ob_start();
        // What the control panel would have loaded: saving a snippet or a variable
        // asks ee()->cp, and the models' messages come from these language files.
        ee()->load->library('cp');
        ee()->lang->loadfile('cp');
        ee()->lang->loadfile('design');
        ee()->lang->loadfile('quillet');

        $dispatcher = new Dispatcher(new Access(ee()->config->item('site_id')));
        $answer = $dispatcher->run($request);
        $token = $request->command === 'logout' && $answer['success'] ? '' : (string) ee()->csrf->get_user_token();
        Answer::json(self::envelope($answer, $token));
    }

    /** A browser opening a one-time login address (see BrowserLogin). */
    private static function opensControlPanel(ModuleRequest $request)
    {
        return $request->method === 'GET' && $request->command === 'open_control_panel';
    }

    /** Every answer carries the session's token and ExpressionEngine's generation. */
    private static function envelope(array $answer, $token)
    {
        $answer['XID'] = (string) $token;
        $answer['ee_version'] = (int) (defined('APP_VER') ? APP_VER : 0);
        return $answer;
    }

    /** The token kept for the session ('' when it has none yet). */
    private static function sessionToken($sessionID)
    {
        if ($sessionID === '' || $sessionID === 0) {
            return '';
        }
        $row = ee()->db->select('hash')
            ->where('session_id', (string) $sessionID)
            ->get('security_hashes')
            ->row();
        return $row ? (string) $row->hash : '';
    }
}
