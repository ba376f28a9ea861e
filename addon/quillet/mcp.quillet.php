<?php

use Quillet\Module\Access;
use Quillet\Module\SiteCommands;

/**
 * The add-on's page in the control panel: what Quillet may do for the member looking
 * at it. Commands sent to this page's own URL (…/cp/addons/settings/quillet/<command>)
 * never reach this class: the extension answers them first.
 */
class Quillet_mcp
{
    public function index()
    {
        ee()->lang->loadfile('quillet');
        ee()->lang->loadfile('design');
        $access = new Access(ee()->config->item('site_id'));
        $allowPHP = ee('Config')->getFile()->getBoolean('allow_php');
        $filesOn = ee()->config->item('save_tmpl_files') === 'y';

        $rows = [
            [lang('quillet_api_version'), SiteCommands::API_VERSION],
            [lang('quillet_templates_as_files'), $filesOn ? lang('quillet_yes') : lang('quillet_no')],
            [lang('quillet_php_in_templates'), $allowPHP ? lang('quillet_yes') : lang('quillet_no')],
            [lang('quillet_your_access'), $this->accessText($access)],
        ];
        $html = '<div class="box panel"><div class="panel-body">';
        $html .= '<p>' . htmlspecialchars(lang('quillet_overview'), ENT_QUOTES, 'UTF-8') . '</p>';
        $html .= '<table class="table"><tbody>';
        foreach ($rows as $row) {
            $html .= '<tr><th>' . htmlspecialchars($row[0], ENT_QUOTES, 'UTF-8') . '</th><td>'
                . htmlspecialchars($row[1], ENT_QUOTES, 'UTF-8') . '</td></tr>';
        }
        $html .= '</tbody></table></div></div>';
        return [
            'heading' => lang('quillet_module_name'),
            'body' => $html,
            'breadcrumb' => [],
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
