<?php

namespace Quillet\Module;

/**
 * An answer written while it is made, for "list_all": a whole site's texts would
 * otherwise be held several times over (the rows, the records, the encoded answer) and
 * a site of 10,000 templates would not fit in PHP's usual memory. Each record is
 * encoded alone and written out; what the request holds at a time is a chunk of rows.
 *
 * The answer's "success" comes last, after everything else went out: a request that
 * fails half-way (PHP's memory exhausted, the database gone) still ends its JSON, with
 * "success" false and the reason (fail()), so the client reads a refusal, not a cut
 * answer. Whatever PHP or ExpressionEngine print meanwhile (notices, deprecations) is
 * dropped between writes, as Answer drops it.
 */
final class JSONStream
{
    /** Bytes gathered before they are written out. */
    const WRITE_AT = 65536;

    /** @var self|null the answer under way, for a request that ends with a fatal error */
    private static $current = null;

    /** @var string */
    private $pending = '';
    /** @var array per open array or object: [closing bracket, members written] */
    private $open = [];

    /** Starts the answer: its headers and its opening brace. */
    public static function begin()
    {
        Answer::dropOutput();
        if (!headers_sent()) {
            http_response_code(200);
            header('Content-Type: application/json; charset=utf-8');
            header('Cache-Control: no-store');
        }
        $stream = new self();
        $stream->open[] = ['}', 0];
        $stream->pending = '{';
        self::$current = $stream;
        // What is printed from here on is caught, and dropped at the next write.
        ob_start();
        return $stream;
    }

    /** The answer under way, if any. */
    public static function current()
    {
        return self::$current;
    }

    /** A member of the object being written: its key, then its value (a call of its own). */
    public function key($key)
    {
        $this->separate();
        $this->pending .= self::encoded((string) $key) . ':';
    }

    public function beginArray()
    {
        $this->beginValue('[', ']');
    }

    public function beginObject()
    {
        $this->beginValue('{', '}');
    }

    public function end()
    {
        list($bracket) = array_pop($this->open);
        $this->pending .= $bracket;
        $this->flushIfFull();
    }

    /** A value: a member's after key(), or an element of the array being written. */
    public function value($value)
    {
        if ($this->inArray()) {
            $this->separate();
        }
        $this->pending .= self::encoded($value);
        $this->flushIfFull();
    }

    /** Members of the object being written, from an array of them. */
    public function members(array $members)
    {
        foreach ($members as $key => $value) {
            $this->key($key);
            $this->value($value);
        }
    }

    /** Ends the answer with its last members (success among them) and the request. */
    public function finish(array $members)
    {
        $this->closeTo(1);
        $this->members($members);
        $this->closeTo(0);
        $this->write();
        self::$current = null;
        ob_end_clean();
        exit;
    }

    /** Ends an answer cut short: what is open is closed, and the answer is a refusal. */
    public function fail($message)
    {
        $this->closeTo(1);
        $this->members(['success' => false, 'error' => (string) $message, 'XID' => '',
            'ee_version' => (int) (defined('APP_VER') ? APP_VER : 0)]);
        $this->closeTo(0);
        self::$current = null;
        while (ob_get_level() > 0) {
            ob_end_clean();
        }
        echo $this->pending;
        $this->pending = '';
    }

    private function beginValue($opening, $closing)
    {
        if ($this->inArray()) {
            $this->separate();
        }
        $this->pending .= $opening;
        $this->open[] = [$closing, 0];
    }

    private function inArray()
    {
        $last = end($this->open);
        return $last !== false && $last[0] === ']';
    }

    private function separate()
    {
        $last = count($this->open) - 1;
        if ($this->open[$last][1]++ > 0) {
            $this->pending .= ',';
        }
    }

    private function closeTo($depth)
    {
        while (count($this->open) > $depth) {
            list($bracket) = array_pop($this->open);
            $this->pending .= $bracket;
        }
    }

    private function flushIfFull()
    {
        if (strlen($this->pending) >= self::WRITE_AT) {
            $this->write();
        }
    }

    private function write()
    {
        // What was printed since the last write is not the answer's.
        if (ob_get_level() > 0) {
            ob_end_clean();
        }
        echo $this->pending;
        $this->pending = '';
        flush();
        ob_start();
    }

    private static function encoded($value)
    {
        $text = json_encode($value, JSON_PARTIAL_OUTPUT_ON_ERROR | JSON_INVALID_UTF8_SUBSTITUTE);
        return $text === false ? 'null' : $text;
    }
}
