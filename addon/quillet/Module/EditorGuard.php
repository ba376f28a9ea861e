<?php

namespace Quillet\Module;

/**
 * The control panel's own editors of templates, snippets and global variables, kept from
 * saving over a text they never showed: a form left open in a browser tab while a save
 * through Quillet (or another tab, or an edit of the file on the server) landed would
 * otherwise write its old text back over the newer one.
 *
 * - When an editor form is served, the page carries the SHA-256 of the item's text as the
 *   site held it then (a hidden field quillet_base beside the text, written into the page
 *   as it goes out: the form itself, so that it works without JavaScript). The item is
 *   loaded first through its model, as the editor loads it, so a newer file is taken in.
 * - When the form is posted, that digest is compared with the text the site holds now,
 *   before the control panel's controller sees the post (core_boot). When they differ,
 *   nothing is saved: the post is dropped, the form is shown again with a message naming
 *   what happened, the member's text kept in the editor, and, beside it, the digest of
 *   the site's text, so that saving it again is a choice made knowing.
 * - When they match, the save goes on, and the model's update hook (before_template_update
 *   and its kin) compares once more inside the save, with the item's row locked until the
 *   save is done (after_template_save): no save through Quillet, which takes the same lock
 *   (TextSave), can come between. A save that lost that race (within the few milliseconds
 *   between the two comparisons) is stopped with the control panel's error page, and the
 *   browser's Back button has the text.
 * A post without the field (a form opened before the add-on was installed) is not
 * checked, as before.
 *
 * Both sides compare what the site stores, never the text the browser sent, so the
 * editor's own rewriting of a text (line breaks made LF, control characters and bytes
 * that are not UTF-8 dropped) is no difference.
 */
final class EditorGuard
{
    const FIELD = 'quillet_base';

    /** The editors by their control-panel route. */
    const EDITORS = [
        'design/template/edit' => [
            'model' => 'Template', 'table' => 'templates', 'id' => 'template_id', 'text' => 'template_data',
            'also' => ['template_notes'], 'hook' => 'template', 'label' => 'template',
        ],
        'design/snippets/edit' => [
            'model' => 'Snippet', 'table' => 'snippets', 'id' => 'snippet_id', 'text' => 'snippet_contents',
            'also' => [], 'hook' => 'snippet', 'label' => 'snippet',
        ],
        'design/variables/edit' => [
            'model' => 'GlobalVariable', 'table' => 'global_variables', 'id' => 'variable_id', 'text' => 'variable_data',
            'also' => [], 'hook' => 'global_variable', 'label' => 'variable',
        ],
    ];

    /** @var array|null the post being saved: [editor, id, digest, locked] */
    private static $saving = null;

    /** From core_boot, for every control-panel request that is not the module's. */
    public static function coreBoot()
    {
        list($editor, $id) = self::editorOfRequest();
        if ($editor === null) {
            return;
        }
        $item = self::loadForMember($editor, $id);
        if ($item === null) {
            return; // the control panel answers it as it always does
        }
        $stored = hash('sha256', (string) $item->{$editor['text']});
        if (empty($_POST)) {
            self::sendPageWith($editor, $stored, null);
            return;
        }
        $base = isset($_POST[self::FIELD]) && is_string($_POST[self::FIELD]) ? $_POST[self::FIELD] : null;
        if ($base === null || !preg_match('/\A[0-9a-f]{64}\z/', $base) || isset($_POST['ee_fv_field'])) {
            return; // a form without the field, or the check of one field as it is typed
        }
        if (hash_equals($stored, $base)) {
            self::$saving = [$editor, $id, $base, false];
            // A form shown again (a name the site refused) still built on that text.
            self::sendPageWith($editor, $base, null);
            return;
        }
        $kept = [];
        foreach (array_merge([$editor['text']], $editor['also']) as $field) {
            $kept[$field] = isset($_POST[$field]) && is_string($_POST[$field]) ? $_POST[$field] : '';
        }
        // Nothing of the post reaches the controller, which then serves the form as when
        // it is opened; the member's texts are put back into it on the way out.
        $_POST = [];
        ee()->lang->loadfile('quillet');
        ee('CP/Alert')->makeInline('shared-form')
            ->asIssue()
            ->withTitle(Text::get('editor_not_saved'))
            ->addToBody(self::whatHappened($editor, $item))
            ->addToBody(Text::get('editor_kept'))
            ->now();
        self::sendPageWith($editor, $stored, $kept);
    }

    /** The model's update hook: the last comparison, under the row's lock. */
    public static function beforeUpdate($hook, $model)
    {
        if (self::$saving === null) {
            return;
        }
        list($editor, $id, $base, $locked) = self::$saving;
        if ($locked || $editor['hook'] !== $hook || (int) $model->getId() !== $id) {
            return;
        }
        self::$saving[3] = true;
        ee()->db->trans_begin();
        register_shutdown_function(function () {
            // A save that failed half-way leaves nothing locked.
            if (self::$saving !== null && self::$saving[3]) {
                self::$saving = null;
                ee()->db->trans_rollback();
            }
        });
        ee()->db->update($editor['table'], [$editor['id'] => $id], [$editor['id'] => $id]);
        $row = ee()->db->select($editor['text'])->from($editor['table'])->where($editor['id'], $id)->get()->row();
        if ($row === null || !hash_equals(hash('sha256', (string) $row->{$editor['text']}), $base)) {
            self::$saving = null;
            ee()->db->trans_rollback();
            ee()->lang->loadfile('quillet');
            show_error(Text::get('editor_lost_race', Text::get($editor['label'])), 409, Text::get('editor_not_saved'));
        }
    }

    /** The model's save hook: the save is done, the row free again. */
    public static function afterSave($hook, $model)
    {
        if (self::$saving === null) {
            return;
        }
        list($editor, $id, , $locked) = self::$saving;
        if ($locked && $editor['hook'] === $hook && (int) $model->getId() === $id) {
            self::$saving = null;
            ee()->db->trans_commit();
        }
    }

    /** [editor, id] of a control-panel request for an editor form, or [null, 0]. */
    private static function editorOfRequest()
    {
        if (!defined('REQ') || REQ !== 'CP') {
            return [null, 0];
        }
        $first = strtok(isset($_SERVER['QUERY_STRING']) ? (string) $_SERVER['QUERY_STRING'] : '', '&');
        if ($first === false || !preg_match('#\A/cp/(design/(?:template|snippets|variables)/edit)/(\d{1,10})/?\z#', $first, $parts)) {
            return [null, 0];
        }
        return [self::EDITORS[$parts[1]], (int) $parts[2]];
    }

    /**
     * The item, loaded through its model (a newer file taken in), when the member may
     * open it in that editor; null otherwise.
     */
    private static function loadForMember(array $editor, $id)
    {
        $siteID = (int) ee()->config->item('site_id');
        $access = new Access($siteID);
        try {
            if ($editor['model'] === 'Template') {
                $item = ee('Model')->get('Template', $id)->filter('site_id', $siteID)->first();
                return $item && $item->TemplateGroup && $access->mayReadTemplatesIn($item->TemplateGroup) ? $item : null;
            }
            $right = $editor['model'] === 'Snippet' ? 'edit_template_partials' : 'edit_template_variables';
            if (!$access->may($right)) {
                return null;
            }
            return ee('Model')->get($editor['model'], $id)->filter('site_id', 'IN', [0, $siteID])->first() ?: null;
        } catch (\Throwable $fault) {
            error_log('Quillet: the ' . $editor['label'] . ' ' . $id . ' could not be loaded for its editor: ' . $fault->getMessage());
            return null;
        }
    }

    /** The message of a post refused: what changed, by whom and when where the site knows. */
    private static function whatHappened(array $editor, $item)
    {
        $what = Text::get($editor['label']);
        if ($editor['model'] === 'Template') {
            $author = $item->LastAuthor;
            $name = $author ? (string) $author->screen_name : '';
            $when = ee()->localize->human_time((int) $item->edit_date);
            return $name === ''
                ? Text::get('editor_changed_at', $what, $when)
                : Text::get('editor_changed_by', $what, $name, $when);
        }
        return Text::get('editor_changed', $what);
    }

    /**
     * The page of the editor, as it goes out, with the digest its form builds on beside
     * the text, and the member's texts put back where a post was refused ($kept: field =>
     * text).
     */
    private static function sendPageWith(array $editor, $digest, $kept)
    {
        ob_start(function ($page) use ($editor, $digest, $kept) {
            return self::page((string) $page, $editor, $digest, $kept);
        });
    }

    /** The page with the field added after the editor's text area, and kept texts put back. */
    public static function page($page, array $editor, $digest, $kept)
    {
        foreach (array_merge([$editor['text']], $editor['also']) as $field) {
            $pattern = '#(<textarea\b[^>]*\bname="' . preg_quote($field, '#') . '"[^>]*>)(.*?)(</textarea>)#s';
            if (!preg_match($pattern, $page, $match, PREG_OFFSET_CAPTURE)) {
                if ($field === $editor['text']) {
                    return $page; // not the editor's page after all (an error page)
                }
                continue;
            }
            $inner = isset($kept[$field]) ? htmlspecialchars($kept[$field], ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8') : $match[2][0];
            $after = $field === $editor['text']
                ? '<input type="hidden" name="' . self::FIELD . '" value="' . $digest . '">'
                : '';
            $replacement = $match[1][0] . $inner . $match[3][0] . $after;
            $page = substr($page, 0, $match[0][1]) . $replacement . substr($page, $match[0][1] + strlen($match[0][0]));
        }
        return $page;
    }
}
