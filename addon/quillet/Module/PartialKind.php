<?php

namespace Quillet\Module;

/**
 * Snippets (template partials) and global variables (template variables) are served
 * by the same commands; this names what differs.
 */
final class PartialKind
{
    public $model;
    /** its table, without the database prefix */
    public $table;
    public $record;
    public $list;
    public $idKey;
    public $idField;
    public $nameField;
    public $dataField;
    public $right;
    /** the Text key of what it is called in messages */
    public $labelKey;

    public static function snippet()
    {
        $kind = new self();
        $kind->model = 'Snippet';
        $kind->table = 'snippets';
        $kind->record = 'snippet';
        $kind->list = 'snippets';
        $kind->idKey = 'snippet_id';
        $kind->idField = 'snippet_id';
        $kind->nameField = 'snippet_name';
        $kind->dataField = 'snippet_contents';
        $kind->right = 'template_partials';
        $kind->labelKey = 'snippet';
        return $kind;
    }

    public static function variable()
    {
        $kind = new self();
        $kind->model = 'GlobalVariable';
        $kind->table = 'global_variables';
        $kind->record = 'variable';
        $kind->list = 'variables';
        $kind->idKey = 'variable_id';
        $kind->idField = 'variable_id';
        $kind->nameField = 'variable_name';
        $kind->dataField = 'variable_data';
        $kind->right = 'template_variables';
        $kind->labelKey = 'variable';
        return $kind;
    }

    /** What it is called in messages ("snippet", "global variable"). */
    public function label()
    {
        return Text::get($this->labelKey);
    }
}
