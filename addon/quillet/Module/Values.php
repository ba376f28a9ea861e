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
            throw new Refusal("\"$key\" must be a positive number.");
        }
        return $value;
    }

    /** A whole number (a JSON number without fraction, or text of digits). */
    public function integer($key)
    {
        if (!$this->has($key)) {
            throw new Refusal("\"$key\" is missing.");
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
        throw new Refusal("\"$key\" must be a whole number.");
    }

    public function text($key)
    {
        if (!$this->has($key)) {
            throw new Refusal("\"$key\" is missing.");
        }
        $value = $this->data[$key];
        if (!is_string($value)) {
            throw new Refusal("\"$key\" must be text.");
        }
        return $value;
    }

    /**
     * A name for a group, template, snippet or variable. EE's own validation judges
     * it further when the model is saved; a "/" would reach into another folder of the
     * site's template files, so it is refused here for every kind.
     */
    public function name($key)
    {
        $name = $this->text($key);
        if ($name === '') {
            throw new Refusal("\"$key\" must not be empty.");
        }
        if (strpos($name, '/') !== false || strpos($name, "\0") !== false) {
            throw new Refusal('A name cannot contain "/".');
        }
        return $name;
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
            throw new Refusal(sprintf('"%s" must be a list of 1 to %d SHA-256 digests.', $key, $most));
        }
        return $value;
    }

    /** Bytes sent as Base64 (the empty text is no bytes). */
    public function base64($key)
    {
        $text = $this->text($key);
        $bytes = base64_decode(preg_replace('/\s+/', '', $text), true);
        if ($bytes === false) {
            throw new Refusal("\"$key\" is not Base64.");
        }
        return $bytes;
    }
}
