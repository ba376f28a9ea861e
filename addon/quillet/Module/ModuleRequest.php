<?php

namespace Quillet\Module;

/**
 * One request to the module, read from the raw request.
 *
 * The client reaches the module through three URLs of the control panel, none of
 * which ExpressionEngine routes to an add-on on its own:
 *   admin.php?S=…&C=modules&M=quillet&P=<command>
 *   admin.php?S=…&D=cp&C=addons_modules&M=show_module_cp&module=quillet&method=<command>
 *   admin.php?/cp/addons/settings/quillet/<command>
 * Reading commands come as GET with their values in the query. Changing commands come
 * as POST to the command "api" with the body "XID=<token>&data=<JSON envelope>", the
 * JSON written raw: it may hold "&", "+" and "=", so the body is read from php://input
 * and cut at the first "&data=", never taken from $_POST.
 */
final class ModuleRequest
{
    /** Query keys that address the module rather than carry a command's values. */
    private const ADDRESS_KEYS = ['S', 'D', 'C', 'M', 'module', 'method', 'P'];

    private const OWN_ROUTE = '/cp/addons/settings/quillet/';

    /** @var string GET or POST */
    public $method = 'GET';
    /** @var string the command named by the URL or the envelope ('' when none) */
    public $command = '';
    /** @var array the command's values */
    public $data = [];
    /** @var string|null the XID of a POST body */
    public $xid = null;
    /** @var string|null why the request cannot be read, when it cannot */
    public $fault = null;

    /** @var self|false|null the request as read once (false: not the module's) */
    private static $current = null;

    /**
     * The module request this HTTP request is, or null when it is addressed to
     * something else of the control panel. Both hooks ask; the body is read once.
     */
    public static function fromGlobals()
    {
        if (self::$current === null) {
            self::$current = self::read() ?: false;
        }
        return self::$current ?: null;
    }

    /** The control panel's script as the client addresses it, e.g. "admin.php". */
    public static function script()
    {
        return isset($_SERVER['SCRIPT_NAME']) ? basename($_SERVER['SCRIPT_NAME']) : 'admin.php';
    }

    private static function read()
    {
        if (!defined('REQ') || REQ !== 'CP') {
            return null;
        }
        $command = self::commandInURL($_GET, isset($_SERVER['QUERY_STRING']) ? $_SERVER['QUERY_STRING'] : '');
        if ($command === null) {
            return null;
        }
        $request = new self();
        $request->method = strtoupper(isset($_SERVER['REQUEST_METHOD']) ? $_SERVER['REQUEST_METHOD'] : 'GET');
        if ($request->method === 'POST') {
            $request->readBody(file_get_contents('php://input'), self::declaredLength());
        } else {
            $request->command = $command;
            foreach ($_GET as $key => $value) {
                if (!in_array($key, self::ADDRESS_KEYS, true) && strpos((string) $key, self::OWN_ROUTE) !== 0
                    && is_string($value)) {
                    $request->data[$key] = $value;
                }
            }
        }
        return $request;
    }

    /**
     * The command that a control-panel URL names, or null when the URL is not one of
     * the module's.
     */
    public static function commandInURL(array $get, $queryString)
    {
        $value = function ($key) use ($get) {
            return isset($get[$key]) && is_string($get[$key]) ? $get[$key] : null;
        };
        if ($value('C') === 'modules' && $value('M') === 'quillet') {
            return (string) $value('P');
        }
        if ($value('C') === 'addons_modules' && $value('M') === 'show_module_cp' && $value('module') === 'quillet') {
            return (string) $value('method');
        }
        $first = strtok((string) $queryString, '&');
        if ($first !== false && strpos($first, self::OWN_ROUTE) === 0) {
            $rest = trim(substr($first, strlen(self::OWN_ROUTE)), '/');
            return $rest === '' ? null : rawurldecode($rest);
        }
        return null;
    }

    /** Reads "XID=<token>&data=<JSON>" as the client writes it. */
    public function readBody($body, $declaredLength)
    {
        if ($body === '' || $body === false) {
            // PHP drops a body larger than post_max_size before any code runs.
            $this->fault = $declaredLength > 0
                ? 'The request is larger than this server accepts (post_max_size).'
                : 'The request has no data.';
            return;
        }
        $cut = strpos($body, '&data=');
        $head = $cut === false ? $body : substr($body, 0, $cut);
        if (strncmp($head, 'XID=', 4) === 0) {
            $this->xid = substr($head, 4);
        }
        if ($cut === false) {
            $this->fault = 'The request has no data.';
            return;
        }
        // Objects inside stay objects, so that a value can be told a list or not.
        $envelope = json_decode(substr($body, $cut + 6), false, 64);
        if (!is_object($envelope)) {
            $this->fault = 'The request data is not a JSON object.';
            return;
        }
        $envelope = get_object_vars($envelope);
        if (!isset($envelope['command']) || !is_string($envelope['command'])) {
            $this->fault = 'The request names no command.';
            return;
        }
        $this->command = $envelope['command'];
        unset($envelope['command']);
        $this->data = $envelope;
    }

    private static function declaredLength()
    {
        return isset($_SERVER['CONTENT_LENGTH']) ? (int) $_SERVER['CONTENT_LENGTH'] : 0;
    }
}
