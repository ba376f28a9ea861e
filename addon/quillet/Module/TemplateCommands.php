<?php

namespace Quillet\Module;

/** Templates: reading, saving, creating, renaming, moving, deleting, settings. */
final class TemplateCommands
{
    private $access;
    private $groups;

    public function __construct(Access $access, GroupCommands $groups)
    {
        $this->access = $access;
        $this->groups = $groups;
    }

    /** The template with the id under $key, if the member may $right in its group. */
    private function find(Values $values, $key, $right)
    {
        $template = ee('Model')->get('Template', $values->id($key))
            ->filter('site_id', $this->access->siteID())
            ->first();
        if (!$template || !$template->TemplateGroup || !$this->access->maySeeGroup($template->TemplateGroup)) {
            throw new Refusal(Problem::NOT_FOUND, Text::get('template_not_found'));
        }
        $this->access->requireInGroup($right, $template->TemplateGroup);
        return $template;
    }

    /** Marks the template as changed now by this member, as the control panel does. */
    private static function touch($template)
    {
        $template->edit_date = ee()->localize->now;
        $template->last_author_id = (int) ee()->session->userdata('member_id');
    }

    /**
     * The template types of the site: ExpressionEngine's own and those add-ons declare
     * through its template_types hook, each with its file extension.
     */
    public static function knownTypes()
    {
        ee()->load->library('api');
        ee()->legacy_api->instantiate('template_structure');
        $types = array_keys(ee()->api_template_structure->file_extensions);
        if (ee()->extensions->active_hook('template_types') === true) {
            $custom = ee()->extensions->call('template_types', []);
            foreach (is_array($custom) ? $custom : [] as $type => $about) {
                if (is_string($type) && isset($about['template_file_extension']) && !in_array($type, $types, true)) {
                    $types[] = $type;
                }
            }
        }
        return array_values(array_filter($types, function ($type) {
            return ee()->api_template_structure->file_extensions($type) !== '';
        }));
    }

    private static function requireKnownType($type)
    {
        ee()->load->library('api');
        ee()->legacy_api->instantiate('template_structure');
        if (ee()->api_template_structure->file_extensions($type) === '') {
            throw new Refusal(Problem::INVALID, Text::get('unknown_type'));
        }
    }

    public function listTemplatesForGroup(Values $values)
    {
        $group = $this->groups->find($values, 'group_id');
        $templates = [];
        $readable = $this->access->mayReadTemplatesIn($group) ? [(int) $group->group_id] : [];
        foreach ($this->templatesOf($readable) as $template) {
            $templates[(string) $template->template_id] = Records::template($template);
        }
        // An empty group comes as an empty array, a full one as an object keyed by id.
        return ['templates' => $templates ? (object) $templates : []];
    }

    /**
     * Every template of the given groups, by name. Callers pass only groups whose
     * templates the member may read (Access::mayReadTemplatesIn).
     */
    public function templatesOf(array $groupIDs)
    {
        if (!$groupIDs) {
            return [];
        }
        $siteID = $this->access->siteID();
        return Records::loadEach(function () use ($siteID, $groupIDs) {
            return ee('Model')->get('Template')
                ->filter('site_id', $siteID)
                ->filter('group_id', 'IN', $groupIDs)
                ->order('group_id', 'asc')
                ->order('template_name', 'asc')
                ->all()
                ->asArray();
        }, function () use ($siteID, $groupIDs) {
            return ee()->db->where('site_id', $siteID)
                ->where_in('group_id', $groupIDs)
                ->order_by('group_id', 'asc')
                ->order_by('template_name', 'asc')
                ->get('templates')
                ->result();
        }, 'Template', 'template_id');
    }

    public function readTemplateData(Values $values)
    {
        $template = $this->find($values, 'template_id', 'edit_templates');
        return ['template' => Records::template($template)];
    }

    /**
     * Saves the template's text in one step (TextSave), and a revision of it where the
     * site keeps them, as the control panel's template editor does.
     */
    public function updateTemplate(Values $values)
    {
        $id = $values->id('id');
        $text = $values->base64('template_data');
        $expected = TextSave::expected($values);
        $template = TextSave::save(
            ['templates', 'template_id', $id],
            function () use ($values) {
                return $this->find($values, 'id', 'edit_templates');
            },
            'template_data',
            $expected,
            function ($template) {
                return new Refusal(null, Text::get('conflict', Text::get('template')), [
                    'conflict' => true,
                    'template' => Records::template($template),
                ]);
            },
            function ($template) use ($text) {
                $template->template_data = $text;
                self::touch($template);
                Saving::validateAndSave($template);
                Revisions::keep($template);
            },
            Text::get('template')
        );
        return ['template' => Records::template($template)];
    }

    public function createTemplate(Values $values)
    {
        $group = $this->groups->find($values, 'group_id');
        $this->access->requireInGroup('create_templates', $group);
        $type = $values->has('type') ? $values->text('type') : 'webpage';
        self::requireKnownType($type);
        $template = ee('Model')->make('Template');
        $template->site_id = $this->access->siteID();
        $template->TemplateGroup = $group;
        $template->group_id = $group->group_id;
        $template->template_name = $values->name('name', 'template');
        $template->template_type = $type;
        $template->template_data = '';
        $template->template_notes = '';
        $template->cache = false;
        $template->refresh = 0;
        $template->allow_php = false;
        $template->php_parse_location = 'o';
        $template->hits = 0;
        self::touch($template);
        // As the control panel does: a new template is open to every role.
        $template->Roles = ee('Model')->get('Role')->all();
        Saving::validateAndSave($template);
        return ['template_id' => (int) $template->template_id, 'template' => Records::template($template)];
    }

    public function renameTemplate(Values $values)
    {
        $template = $this->find($values, 'template_id', 'manage_settings');
        $type = $values->has('type') ? $values->text('type') : $template->template_type;
        self::requireKnownType($type);
        $template->template_name = $values->name('name', 'template');
        $template->template_type = $type;
        self::touch($template);
        Saving::validateAndSave($template);
        return [];
    }

    public function moveTemplate(Values $values)
    {
        // A move takes the template out of one group and into another: the rights of
        // both ends, as deleting it here and creating it there would need.
        $template = $this->find($values, 'template_id', 'delete_templates');
        $this->access->requireInGroup('edit_templates', $template->TemplateGroup);
        $destination = $this->groups->find($values, 'group_id');
        $this->access->requireInGroup('create_templates', $destination);
        // ExpressionEngine checks a template's name for uniqueness only when the name
        // changes: two templates of one name would share one file. The destination's
        // template of that name stays, unless the move names it as the one it replaces
        // ("replaces"): then it is deleted and the other moved in one step.
        $taken = ee('Model')->get('Template')
            ->filter('site_id', $this->access->siteID())
            ->filter('group_id', $destination->group_id)
            ->filter('template_name', $template->template_name)
            ->filter('template_id', '!=', $template->template_id)
            ->all()
            ->asArray();
        $replaced = null;
        if ($values->has('replaces')) {
            $replacesID = $values->id('replaces');
            foreach ($taken as $one) {
                if ((int) $one->template_id === $replacesID) {
                    $replaced = $one;
                }
            }
            if ($replaced === null) {
                throw new Refusal(Problem::INVALID, Text::get('replaces_not_there', $destination->group_name));
            }
            $this->access->requireInGroup('delete_templates', $destination);
        } elseif ($taken) {
            throw new Refusal(Problem::INVALID, Text::get('name_taken_in_group', $destination->group_name));
        }
        ee()->db->trans_begin();
        try {
            if ($replaced !== null) {
                $replaced->delete();
            }
            $template->TemplateGroup = $destination;
            $template->group_id = $destination->group_id;
            self::touch($template);
            Saving::validateAndSave($template);
            ee()->db->trans_commit();
        } catch (\Throwable $fault) {
            ee()->db->trans_rollback();
            throw $fault;
        }
        return [];
    }

    public function deleteTemplate(Values $values)
    {
        $template = $this->find($values, 'template_id', 'delete_templates');
        $template->delete();
        return [];
    }

    /**
     * A template's settings, each changed by a command of its own over the setting's name
     * (set_php, set_caching, set_hits, set_type; see Dispatcher::COMMANDS): the member
     * that carries its value, the method that checks the value and sets it, and whether
     * the change dates the template as the control panel's settings form does (a hit
     * count set is no edit of the template).
     */
    const SETTINGS = [
        'php' => ['val', 'takePHP', true],
        'caching' => ['val', 'takeCaching', true],
        'hits' => ['val', 'takeHits', false],
        'type' => ['type', 'takeType', true],
    ];

    /** Changes one setting of the template (SETTINGS), if the member may change its settings. */
    public function setSetting(Values $values, $setting)
    {
        list($key, $take, $dates) = self::SETTINGS[$setting];
        $template = $this->find($values, 'template_id', 'manage_settings');
        $this->$take($template, $values, $key);
        if ($dates) {
            self::touch($template);
        }
        Saving::validateAndSave($template);
        return [];
    }

    /** PHP parsing: off, or on at the input or output stage. */
    private function takePHP($template, Values $values, $key)
    {
        $stage = $values->text($key);
        if (!in_array($stage, ['off', 'input', 'output'], true)) {
            throw new Refusal(Problem::INVALID, Text::get('php_stage'));
        }
        if (!$this->access->mayChangePHP()) {
            throw new Refusal(Problem::NOT_ALLOWED, ee('Config')->getFile()->getBoolean('allow_php')
                ? Text::get('php_super_admins')
                : Text::get('php_not_allowed'));
        }
        $template->allow_php = $stage !== 'off';
        if ($stage !== 'off') {
            $template->php_parse_location = $stage === 'output' ? 'o' : 'i';
        }
    }

    /** Caching: the refresh interval in minutes, 0 for none (the last interval is kept). */
    private function takeCaching($template, Values $values, $key)
    {
        $refresh = $values->integer($key);
        if ($refresh < 0) {
            throw new Refusal(Problem::INVALID, Text::get('negative_refresh'));
        }
        $template->cache = $refresh > 0;
        if ($refresh > 0) {
            $template->refresh = $refresh;
        }
    }

    private function takeHits($template, Values $values, $key)
    {
        $hits = $values->integer($key);
        if ($hits < 0) {
            throw new Refusal(Problem::INVALID, Text::get('negative_hits'));
        }
        $template->hits = $hits;
    }

    /** The template type: one the site knows (knownTypes). */
    private function takeType($template, Values $values, $key)
    {
        $type = $values->text($key);
        self::requireKnownType($type);
        $template->template_type = $type;
    }
}
