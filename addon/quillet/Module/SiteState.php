<?php

namespace Quillet\Module;

/**
 * The session's site as one member sees it, read for "list_all" and "changes_since": its
 * templates without their texts (their files brought in first), the groups the member
 * sees and those whose templates they may read, the site's default group, and the
 * snippets and variables they may read. Its digests are what a change token remembers
 * of it (ChangeFeed).
 */
final class SiteState
{
    /** @var int when it was read: a change after it has a later edit date, give or take the edit's own time */
    public $time;
    /** @var int */
    public $siteID;
    /** @var int */
    public $memberID;
    /** @var TemplateIndex */
    public $index;
    /** @var array template id => true: the templates made or taken from their files as this was read */
    public $filesChanged;
    /** @var array the rows of the groups the member sees, in the Template Manager's order */
    public $visibleGroups = [];
    /** @var int[] the ids of the groups whose templates the member may read, ascending */
    public $readableGroups = [];
    /** @var int[] the ids of the templates the member may read, ascending */
    public $readableTemplates = [];
    /** @var int|null the site's default group, whether or not the member sees it */
    public $defaultGroup;
    /** @var array "snippets" / "variables" => ["readable" => bool, "rows" => PartialCommands::rows()] */
    public $partials = [];

    public static function read(Access $access, GroupCommands $groups, array $partials)
    {
        $state = new self();
        $state->time = time();
        $state->siteID = $access->siteID();
        $state->memberID = (int) ee()->session->userdata('member_id');
        list($state->index, $state->filesChanged) = TemplateFiles::bringIn($state->siteID);
        $state->visibleGroups = $groups->visibleGroups();
        foreach ($state->visibleGroups as $group) {
            if ($access->mayReadTemplatesIn($group)) {
                $state->readableGroups[] = (int) $group->group_id;
            }
        }
        sort($state->readableGroups);
        foreach ($state->readableGroups as $groupID) {
            if (isset($state->index->byGroup[$groupID])) {
                array_push($state->readableTemplates, ...$state->index->byGroup[$groupID]);
            }
        }
        sort($state->readableTemplates);
        $state->defaultGroup = $groups->siteDefaultID();
        foreach ($partials as $key => $commands) {
            $state->partials[$key] = ['readable' => $commands->mayRead(), 'rows' => $commands->rows()];
        }
        return $state;
    }

    /** The groups the member sees, their names, and the site's default. */
    public function groupsDigest()
    {
        $lines = [];
        foreach ($this->visibleGroups as $group) {
            $lines[] = (int) $group->group_id . "\t" . $group->group_name;
        }
        $lines[] = 'default ' . (int) $this->defaultGroup;
        return self::digest(implode("\n", $lines));
    }

    /** Which templates the member may read. */
    public function templateIDsDigest()
    {
        return self::digest(implode(',', $this->readableTemplates));
    }

    /** Which templates, with their edit dates and groups: unchanged while no template changed. */
    public function templatesDigest()
    {
        $parts = [];
        foreach ($this->readableTemplates as $id) {
            $template = $this->index->templates[$id];
            $parts[] = $id . ':' . $template[TemplateIndex::EDITED] . ':' . $template[TemplateIndex::GROUP];
        }
        return self::digest(implode(',', $parts));
    }

    public function partialIDsDigest($key)
    {
        return self::digest(implode(',', array_keys($this->partials[$key]['rows'])));
    }

    public function partialsDigest($key)
    {
        $parts = [];
        foreach ($this->partials[$key]['rows'] as $id => $row) {
            list($name, $siteID, $edited) = $row;
            $parts[] = $id . ':' . $edited . ':' . $siteID . ':' . $name;
        }
        return self::digest(implode("\n", $parts));
    }

    /** 64 bits of SHA-256: enough to tell a changed state from an unchanged one. */
    private static function digest($text)
    {
        return substr(hash('sha256', $text), 0, 16);
    }
}
