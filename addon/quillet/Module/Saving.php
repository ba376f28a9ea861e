<?php

namespace Quillet\Module;

/**
 * Saves a model the way the control panel does: ExpressionEngine's own validation
 * first, whose first message comes back to the client when it refuses.
 */
final class Saving
{
    public static function validateAndSave($model)
    {
        $result = $model->validate();
        if ($result->failed()) {
            $messages = [];
            foreach ($result->getFirstErrors() as $field => $message) {
                $messages[] = trim(html_entity_decode(strip_tags((string) $message), ENT_QUOTES, 'UTF-8'));
            }
            $messages = array_values(array_filter($messages, 'strlen'));
            throw new Refusal($messages ? implode(' ', $messages) : 'ExpressionEngine refused the change.');
        }
        $model->save();
    }
}
