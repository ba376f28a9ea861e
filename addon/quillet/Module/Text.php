<?php

namespace Quillet\Module;

/**
 * The add-on's messages, from its language file (language/<idiom>/quillet_lang.php, the
 * keys without their "quillet_" prefix), filled in as sprintf() fills a format. The file
 * is loaded on first use, also in the sessions_end hook, which runs before the control
 * panel loads any language file.
 */
final class Text
{
    public static function get($key, ...$values)
    {
        $line = 'quillet_' . $key;
        $text = ee()->lang->line($line);
        if ($text === $line || $text === '') {
            ee()->lang->loadfile('quillet');
            $text = ee()->lang->line($line);
        }
        return $values ? vsprintf($text, $values) : $text;
    }
}
