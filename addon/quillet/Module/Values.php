<?php

namespace Quillet\Module;

/**
 * The values of a command, read by type. GET values arrive as text, POST values as
 * the client wrote them in JSON, so an id may be a number or a text of digits; a
 * value of any other shape is refused with a message naming the key.
 */
final class Values
{
    private $data;

    public function __construct(array $data)
    {
        $this->data = $data;
    }

    public function has($key)
    {
        return array_key_exists($key, $this->data);
    }

    /** A positive whole number. */
    public function id($key)
    {
        $value = $this->integer($key);
        if ($value < 1) {
            throw new Refusal(Problem::INVALID, Text::get('value_not_positive', $key));
        }
        return $value;
    }

    /** A whole number (a JSON number without fraction, or text of digits). */
    public function integer($key)
    {
        if (!$this->has($key)) {
            throw new Refusal(Problem::INVALID, Text::get('value_missing', $key));
        }
        $value = $this->data[$key];
        if (is_int($value)) {
            return $value;
        }
        if (is_float($value) && floor($value) === $value && abs($value) < PHP_INT_MAX) {
            return (int) $value;
        }
        if (is_string($value) && preg_match('/^\s*-?\d{1,18}\s*$/', $value)) {
            return (int) $value;
        }
        throw new Refusal(Problem::INVALID, Text::get('value_not_whole', $key));
    }

    public function text($key)
    {
        if (!$this->has($key)) {
            throw new Refusal(Problem::INVALID, Text::get('value_missing', $key));
        }
        $value = $this->data[$key];
        if (!is_string($value)) {
            throw new Refusal(Problem::INVALID, Text::get('value_not_text', $key));
        }
        return $value;
    }

    /**
     * A name for a group, template, snippet or variable ($kind: "group", "template",
     * "snippet" or "variable"), refused here before any model sees it, for every kind:
     * - a "/", which would reach into another folder of the site's template files;
     * - control characters (C0 and DEL): ExpressionEngine's own patterns let a final line
     *   break through, and the name would then break its template files and URLs;
     * - a leading or trailing blank (a space of any kind), which no URL segment keeps;
     * - bytes that are not UTF-8;
     * - the names ExpressionEngine reserves: "act", "css" and "js" for groups and
     *   templates (its URLs and front-end requests), and for snippets and variables its
     *   list of variable names that templates already use.
     * ExpressionEngine's own validation judges the name further when the model is saved.
     */
    public function name($key, $kind)
    {
        $name = $this->text($key);
        if ($name === '') {
            throw new Refusal(Problem::INVALID, Text::get('name_empty', $key));
        }
        if (strpos($name, '/') !== false) {
            throw new Refusal(Problem::INVALID, Text::get('name_slash'));
        }
        if (preg_match('/[\x00-\x1F\x7F]/', $name)) {
            throw new Refusal(Problem::INVALID, Text::get('name_control'));
        }
        if (!preg_match('//u', $name)) {
            throw new Refusal(Problem::INVALID, Text::get('name_not_utf8'));
        }
        if (preg_match('/\A[\s\p{Z}\x{FEFF}]|[\s\p{Z}\x{FEFF}]\z/u', $name)) {
            throw new Refusal(Problem::INVALID, Text::get('name_blanks'));
        }
        if (in_array($name, self::reservedNames($kind), true)) {
            throw new Refusal(Problem::INVALID, Text::get('name_reserved'));
        }
        return $name;
    }

    private static function reservedNames($kind)
    {
        if ($kind === 'group' || $kind === 'template') {
            return ['act', 'css', 'js'];
        }
        ee()->load->library('cp');
        return ee()->cp->invalid_custom_field_names();
    }

    /**
     * SHA-256 digests (64 lowercase hexadecimal digits each): a list of 1 to $most of
     * them, or null when the key is absent.
     */
    public function digests($key, $most)
    {
        if (!$this->has($key)) {
            return null;
        }
        $value = $this->data[$key];
        $wellFormed = is_array($value) && $value !== [] && count($value) <= $most
            && array_keys($value) === range(0, count($value) - 1);
        foreach ($wellFormed ? $value : [] as $digest) {
            $wellFormed = $wellFormed && is_string($digest) && preg_match('/\A[0-9a-f]{64}\z/', $digest) === 1;
        }
        if (!$wellFormed) {
            throw new Refusal(Problem::INVALID, Text::get('value_not_digests', $key, $most));
        }
        return $value;
    }

    /** Bytes sent as Base64 (the empty text is no bytes). */
    public function base64($key)
    {
        $text = $this->text($key);
        $bytes = base64_decode(preg_replace('/\s+/', '', $text), true);
        if ($bytes === false) {
            throw new Refusal(Problem::INVALID, Text::get('value_not_base64', $key));
        }
        return $bytes;
    }
}
