<?php

namespace Quillet\Module;

/**
 * Sends an answer and ends the request. Whatever ExpressionEngine or PHP printed
 * before (a notice, a deprecation under newer PHP) is dropped, so the client reads
 * one JSON object and nothing else.
 */
final class Answer
{
    public static function json(array $answer)
    {
        self::dropOutput();
        if (!headers_sent()) {
            http_response_code(200);
            header('Content-Type: application/json; charset=utf-8');
            header('Cache-Control: no-store');
        }
        $text = json_encode($answer, JSON_PARTIAL_OUTPUT_ON_ERROR | JSON_INVALID_UTF8_SUBSTITUTE);
        if ($text === false) {
            $text = json_encode(['success' => false, 'error' => Text::get('answer_not_written')], JSON_INVALID_UTF8_SUBSTITUTE);
        }
        echo $text;
        exit;
    }

    /** A redirect the client follows as a GET without body. */
    public static function seeOther($location)
    {
        self::dropOutput();
        if (!headers_sent()) {
            http_response_code(303);
            header('Location: ' . $location);
            header('Cache-Control: no-store');
        }
        exit;
    }

    /** Drops whatever was printed and is still buffered. */
    public static function dropOutput()
    {
        while (ob_get_level() > 0) {
            ob_end_clean();
        }
    }
}
