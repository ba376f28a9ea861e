<?php

use Quillet\Module\Access;
use Quillet\Module\SiteCommands;

/**
 * The add-on's page in the control panel: what Quillet may do for the member looking
 * at it, drawn with the control panel's own alert and table (views/index.php), which
 * escape what they show. Commands sent to this page's own URL
 * (…/cp/addons/settings/quillet/<command>) never reach this class: the extension answers
 * them first.
 */
class Quillet_mcp
{
    public function index()
    {
        ee()->lang->loadfile('quillet');
        $access = new Access(ee()->config->item('site_id'));
        $allowPHP = ee('Config')->getFile()->getBoolean('allow_php');
        $filesOn = ee()->config->item('save_tmpl_files') === 'y';

        $table = ee('CP/Table', ['sortable' => false]);
        $table->setColumns([
            'quillet_col_item' => ['encode' => true],
            'quillet_col_value' => ['encode' => true],
        ]);
        $table->setData([
            [lang('quillet_api_version'), SiteCommands::API_VERSION],
            [lang('quillet_templates_as_files'), lang($filesOn ? 'quillet_yes' : 'quillet_no')],
            [lang('quillet_php_in_templates'), lang($allowPHP ? 'quillet_yes' : 'quillet_no')],
            [lang('quillet_your_access'), $this->accessText($access)],
        ]);
        $overview = ee('CP/Alert')->makeInline('quillet-overview')
            ->asTip()
            ->cannotClose()
            ->addToBody(lang('quillet_overview'))
            ->render();

        return [
            'heading' => lang('quillet_module_name'),
            'body' => ee('View')->make('quillet:index')->render([
                'overview' => $overview,
                'table' => $table->viewData(ee('CP/URL')->make('addons/settings/quillet')),
            ]),
        ];
    }

    private function accessText(Access $access)
    {
        if (!$access->mayUseModule()) {
            return lang('quillet_access_none');
        }
        if ($access->isSuperAdmin()) {
            return lang('quillet_access_full');
        }
        $names = ee('Model')->get('TemplateGroup')
            ->filter('site_id', $access->siteID())
            ->all()
            ->filter(function ($group) use ($access) {
                return $access->maySeeGroup($group);
            })
            ->pluck('group_name');
        return sprintf(lang('quillet_access_some'), implode(', ', $names));
    }
}
