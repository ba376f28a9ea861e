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
    /** its folders of files: the session's site's (below the site's folder) and the shared one */
    public $siteFolder;
    public $sharedFolder;
    /** the longest name ExpressionEngine takes in from a file */
    public $longestName;
    /** the hook names of its model ("before_<hook>_update") */
    public $hook;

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
        $kind->siteFolder = '_partials';
        $kind->sharedFolder = '_global_partials';
        $kind->longestName = 75;
        $kind->hook = 'snippet';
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
        $kind->siteFolder = '_variables';
        $kind->sharedFolder = '_global_variables';
        $kind->longestName = 50;
        $kind->hook = 'global_variable';
        return $kind;
    }

    /**
     * The folders ExpressionEngine keeps this kind's files in, by site id (0: shared by
     * every site), or none where it keeps no files of it.
     */
    public function folders()
    {
        if (ee()->config->item('save_tmpl_files') !== 'y' || !defined('PATH_TMPL')
            || ($this->model === 'GlobalVariable' && ee()->config->item('save_tmpl_globals') !== 'y')) {
            return [];
        }
        return [
            0 => PATH_TMPL . $this->sharedFolder,
            (int) ee()->config->item('site_id') => PATH_TMPL . ee()->config->item('site_short_name') . '/' . $this->siteFolder,
        ];
    }

    /** What it is called in messages ("snippet", "global variable"). */
    public function label()
    {
        return Text::get($this->labelKey);
    }
}
