<?php

namespace Quillet\Module;

/**
 * Saves a model the way the control panel does: ExpressionEngine's own validation
 * first, whose first message for each field comes back to the client when it refuses.
 */
final class Saving
{
    public static function validateAndSave($model)
    {
        $result = $model->validate();
        if ($result->failed()) {
            throw new Refusal(Problem::INVALID, self::messages($result));
        }
        $model->save();
    }

    /**
     * The first message of each field that failed, as text. ExpressionEngine 7 has
     * getFirstErrors(); 6 has only getAllErrors(), which both have.
     */
    private static function messages($result)
    {
        $messages = [];
        foreach ($result->getAllErrors() as $field => $errors) {
            $first = is_array($errors) ? reset($errors) : $errors;
            $messages[] = trim(html_entity_decode(strip_tags((string) $first), ENT_QUOTES, 'UTF-8'));
        }
        $messages = array_values(array_filter($messages, 'strlen'));
        return $messages ? implode(' ', $messages) : Text::get('refused_by_ee');
    }
}
