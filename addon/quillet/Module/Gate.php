<?php

namespace Quillet\Module;

/**
 * Where module requests meet ExpressionEngine. No controller of the control panel
 * answers the module's URLs, so the add-on answers them from two hooks, in this order:
 *
 * - sessions_end: the session is known and ExpressionEngine has not yet checked the
 *   request's token. Who asks is judged first, from the URL and the session alone, as
 *   the control panel judges a session before it serves a page (Caller): a request
 *   without a control-panel session is sent to the login page (the client reads that
 *   page as a lapsed session and logs in again); a banned member or address, a login
 *   that owes its two-factor code and a role without the Template Manager are refused.
 *   Then a POST larger than the add-on reads is refused by its declared length, unread,
 *   and one whose XID is not the session's token is refused after reading only its
 *   first bytes, before ExpressionEngine would answer it with its "form has expired"
 *   error page.
 * - core_boot: the session, language and token check are done, the control panel's
 *   routing is not: the body is read (within its limit), the command carried out and
 *   answered, and the request ends.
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
            return; // a browser opening a one-time address: core_boot takes it
        }
        self::guardAnswers();
        $caller = new Caller($session);
        $userdata = is_object($session) && is_array($session->userdata) ? $session->userdata : [];
        $token = self::sessionToken(isset($userdata['session_id']) ? $userdata['session_id'] : '');
        // A banned member loses the control panel's access with the ban, so their
        // session no longer counts as one: they are told before the login page would be.
        if ($refusal = $caller->banned()) {
            self::refuse($refusal, $token);
        }
        if (!$caller->hasControlPanelSession()) {
            Answer::seeOther(ModuleRequest::script() . '?/cp/login');
        }
        if (($refusal = $caller->owesSecondFactor()) || ($refusal = $caller->lacksDesignAccess())) {
            self::refuse($refusal, $token);
        }
        if ($request->method !== 'POST') {
            return;
        }
        if ($refusal = ModuleRequest::tooLargeByItsLength()) {
            self::refuse($refusal, $token);
        }
        // A site whose owner switched ExpressionEngine's token check off keeps no token:
        // its control panel's own forms go unchecked, and so do the module's changes.
        $checked = !bool_config_item('disable_csrf_protection');
        $xid = ModuleRequest::xidOfBody();
        if ($checked && ($xid === null || $token === '' || !hash_equals($token, $xid))) {
            self::refuse(new Refusal(Problem::NOT_ALLOWED, Text::get('xid_mismatch')), $token);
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
        self::guardAnswers();
        // What the control panel would have loaded: saving a snippet or a variable
        // asks ee()->cp, and the models' messages come from these language files.
        ee()->load->library('cp');
        ee()->lang->loadfile('cp');
        ee()->lang->loadfile('design');
        ee()->lang->loadfile('quillet');

        $access = new Access(ee()->config->item('site_id'));
        if (!$access->mayReachTemplateManager()) {
            $answer = Dispatcher::refusal(new Refusal(Problem::NO_DESIGN_ACCESS, Text::get('no_design_access')));
        } else {
            $request->readBody();
            $answer = (new Dispatcher($access))->run($request);
        }
        if ($answer instanceof StreamedAnswer) {
            self::stream($request, $answer);
        }
        $token = $request->command === 'logout' && $answer['success'] ? '' : (string) ee()->csrf->get_user_token();
        Answer::json(self::envelope($answer, $token));
    }

    /**
     * From here on, anything printed (notices of older add-ons, PHP deprecations, a
     * fatal error's text with its server paths) stays out of the answer; a request that
     * PHP ends with a fatal error (memory exhausted) is answered with a refusal.
     */
    private static function guardAnswers()
    {
        static $guarded = false;
        if ($guarded) {
            return;
        }
        $guarded = true;
        ob_start();
        register_shutdown_function(function () {
            $error = error_get_last();
            if ($error === null || !in_array($error['type'], [E_ERROR, E_CORE_ERROR, E_COMPILE_ERROR, E_USER_ERROR], true)) {
                return;
            }
            if ($stream = JSONStream::current()) {
                $stream->fail(Text::get('out_of_memory'));
                return;
            }
            Answer::json(self::envelope(['success' => false, 'error' => Text::get('out_of_memory')], ''));
        });
    }

    /**
     * Writes an answer as it is made (StreamedAnswer); a fault on the way ends it as a
     * refusal, as the dispatcher answers one.
     */
    private static function stream(ModuleRequest $request, StreamedAnswer $answer)
    {
        $out = JSONStream::begin();
        try {
            $answer->stream($out);
        } catch (\Throwable $fault) {
            $refusal = Dispatcher::refusal(new Refusal(null, Text::get('could_not', $request->command, Dispatcher::whatWentWrong($fault))));
            $out->fail($refusal['error']);
            exit;
        }
        $out->finish(self::envelope(['success' => true], (string) ee()->csrf->get_user_token()));
    }

    private static function refuse(Refusal $refusal, $token)
    {
        Answer::json(self::envelope(Dispatcher::refusal($refusal), $token));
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
