<?php

namespace Quillet\Module;

/**
 * Snippets and global variables have an edit date, which ExpressionEngine compares with
 * their files' times and which the change feed reads, but the control panel's own
 * editors leave it as it was when they save one. A save that changes an item's name,
 * site or text without dating itself is dated now, as the editors date a template; a save
 * that dates itself (the add-on's, a model taking in its file) keeps its own date.
 */
final class EditDates
{
    /** From the model's update hook, before the write: what is set now is written too. */
    public static function stamp($model, array $fields)
    {
        if ($model->isDirty('edit_date')) {
            return;
        }
        foreach ($fields as $field) {
            if ($model->isDirty($field)) {
                $model->edit_date = ee()->localize->now;
                return;
            }
        }
    }
}
