<?php

namespace Quillet\Module;

/**
 * One request to the module: first its URL, then (only once who asks has been checked)
 * its body.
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
 *
 * A body is read only up to the limit of bodyLimit(): one larger is refused unread, by
 * its declared length where it has one, else after reading one byte more than the limit.
 */
final class ModuleRequest
{
    /** Query keys that address the module rather than carry a command's values. */
    private const ADDRESS_KEYS = ['S', 'D', 'C', 'M', 'module', 'method', 'P'];

    private const OWN_ROUTE = '/cp/addons/settings/quillet/';

    /** The XID is 40 hexadecimal digits; a body's head is read no further than this. */
    private const LONGEST_HEAD = 256;

    /** Where memory_limit says nothing, the add-on's own limit of a body. */
    private const UNLIMITED_MEMORY_LIMIT = 128 * 1024 * 1024;

    /** @var string GET or POST */
    public $method = 'GET';
    /** @var string the command named by the URL or the envelope ('' when none) */
    public $command = '';
    /** @var array the command's values */
    public $data = [];
    /** @var string|null the XID of a POST body */
    public $xid = null;
    /** @var Refusal|null why the request cannot be read, when it cannot */
    public $fault = null;
    /** @var bool whether the body has been read */
    private $bodyRead = false;

    /** @var self|false|null the request as read once (false: not the module's) */
    private static $current = null;

    /**
     * The module request this HTTP request is, or null when it is addressed to
     * something else of the control panel. Both hooks ask; only the URL is read here.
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
        if ($request->method !== 'POST') {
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

    /**
     * The largest body the add-on reads, and what sets it: PHP's post_max_size (a larger
     * body PHP itself would not take), or an eighth of PHP's memory_limit (a save holds
     * its body several times over while it decodes, saves and answers it: the raw body,
     * PHP's own parse of it, the JSON, the text, the answer), whichever is smaller.
     *
     * @return array [bytes, Text key of what sets it]
     */
    public static function bodyLimit()
    {
        $memory = self::bytesOfIniSize(ini_get('memory_limit'));
        $limit = [$memory > 0 ? intdiv($memory, 8) : self::UNLIMITED_MEMORY_LIMIT, 'limit_memory'];
        $post = self::bytesOfIniSize(ini_get('post_max_size'));
        if ($post > 0 && $post <= $limit[0]) {
            $limit = [$post, 'limit_post_max_size'];
        }
        return $limit;
    }

    /** The refusal of a body larger than bodyLimit(), judged by its declared length. */
    public static function tooLargeByItsLength()
    {
        $declared = self::declaredLength();
        list($limit, $what) = self::bodyLimit();
        return $declared !== null && $declared > $limit ? self::tooLarge($limit, $what) : null;
    }

    /** The XID at the head of a POST body, read no further than its first bytes. */
    public static function xidOfBody()
    {
        $input = @fopen('php://input', 'rb');
        $head = $input ? (string) fread($input, self::LONGEST_HEAD) : '';
        if ($input) {
            fclose($input);
        }
        $end = strpos($head, '&');
        $head = $end === false ? $head : substr($head, 0, $end);
        return strncmp($head, 'XID=', 4) === 0 ? substr($head, 4) : null;
    }

    /** Reads a POST's body, within the limit, once; GET has none. */
    public function readBody()
    {
        if ($this->bodyRead || $this->method !== 'POST') {
            return;
        }
        $this->bodyRead = true;
        if ($refusal = self::tooLargeByItsLength()) {
            $this->fault = $refusal;
            return;
        }
        list($limit, $what) = self::bodyLimit();
        $input = @fopen('php://input', 'rb');
        $body = $input ? stream_get_contents($input, $limit + 1) : '';
        if ($input) {
            fclose($input);
        }
        if (is_string($body) && strlen($body) > $limit) {
            $this->fault = self::tooLarge($limit, $what);
            return;
        }
        $this->takeBody($body);
    }

    /** Reads "XID=<token>&data=<JSON>" as the client writes it. */
    public function takeBody($body)
    {
        if ($body === '' || $body === false) {
            $this->fault = new Refusal(Problem::INVALID, Text::get('no_data'));
            return;
        }
        $cut = strpos($body, '&data=');
        $head = $cut === false ? $body : substr($body, 0, $cut);
        if (strncmp($head, 'XID=', 4) === 0) {
            $this->xid = substr($head, 4);
        }
        if ($cut === false) {
            $this->fault = new Refusal(Problem::INVALID, Text::get('no_data'));
            return;
        }
        // Objects inside stay objects, so that a value can be told a list or not.
        $envelope = json_decode(substr($body, $cut + 6), false, 64);
        unset($body);
        if (!is_object($envelope)) {
            $this->fault = new Refusal(Problem::INVALID, Text::get('not_json'));
            return;
        }
        $envelope = get_object_vars($envelope);
        if (!isset($envelope['command']) || !is_string($envelope['command'])) {
            $this->fault = new Refusal(Problem::INVALID, Text::get('no_command'));
            return;
        }
        $this->command = $envelope['command'];
        unset($envelope['command']);
        $this->data = $envelope;
    }

    private static function tooLarge($limit, $what)
    {
        return new Refusal(Problem::TOO_LARGE, Text::get('too_large', $limit, Text::get($what)));
    }

    /** The body's declared length, or null when it declares none. */
    private static function declaredLength()
    {
        if (!isset($_SERVER['CONTENT_LENGTH']) || !preg_match('/^\s*\d{1,19}\s*$/', (string) $_SERVER['CONTENT_LENGTH'])) {
            return null;
        }
        return (int) $_SERVER['CONTENT_LENGTH'];
    }

    /** "8M", "128M", "1G", "-1" and plain numbers, as PHP reads its ini sizes. */
    private static function bytesOfIniSize($value)
    {
        $value = trim((string) $value);
        if ($value === '' || !preg_match('/^(-?\d+)\s*([kmg]?)$/i', $value, $parts)) {
            return 0;
        }
        $bytes = (int) $parts[1];
        if ($bytes <= 0) {
            return 0;
        }
        $shift = ['' => 0, 'k' => 10, 'm' => 20, 'g' => 30][strtolower($parts[2])];
        return $bytes << $shift;
    }
}
