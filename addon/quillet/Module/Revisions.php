<?php

namespace Quillet\Module;

/**
 * The revisions of a template's text, where the site keeps them
 * ($config['save_tmpl_revisions']), kept as the control panel's template editor keeps
 * them after each save (Template::saveNewTemplateRevision()): one row of the revision
 * tracker per save, by the template's last author, dated now, and no more than
 * max_tmpl_revisions of them, the oldest dropped.
 *
 * One difference: ExpressionEngine picks the revisions to keep by their date alone, and
 * of several made within one second it may drop the newest (a quick run of saves ends
 * with none of its last texts kept). Here revisions of the same second go by the order
 * they were made in, so the newest are kept.
 */
final class Revisions
{
    public static function keep($template)
    {
        if (!bool_config_item('save_tmpl_revisions')) {
            return;
        }
        $revision = ee('Model')->make('RevisionTracker');
        $revision->Template = $template;
        $revision->item_table = 'exp_templates';
        $revision->item_field = 'template_data';
        $revision->item_data = $template->template_data;
        $revision->item_date = ee()->localize->now;
        $revision->item_author_id = (int) $template->last_author_id;
        $revision->save();

        // The template's revisions are the ones kept; the tracker drops the others.
        $template->Versions = ee('Model')->get('RevisionTracker')
            ->filter('item_id', $template->getId())
            ->filter('item_field', 'template_data')
            ->order('item_date', 'desc')
            ->order('tracker_id', 'desc')
            ->limit(ee()->config->item('max_tmpl_revisions'))
            ->all();
        $template->save();
    }
}
