<?php

namespace Quillet\Module;

/**
 * The templates of a site without their texts: for each id its group, name, type, engine
 * and edit date, as the listing, the file check and the change feed need them. Read
 * through the query builder in a few queries of a few thousand rows each (never through
 * models, which cost kilobytes each and load every template's file), and kept in small
 * arrays: a site of 50,000 templates holds about 15 MB here.
 */
final class TemplateIndex
{
    /** Rows a query reads at most. */
    const CHUNK = 5000;

    const GROUP = 0;
    const NAME = 1;
    const TYPE = 2;
    const ENGINE = 3;
    const EDITED = 4;

    /** @var array id => [GROUP => int, NAME => string, TYPE => string, ENGINE => string|null, EDITED => int] */
    public $templates = [];

    /** @var array group id => [template id, ...] */
    public $byGroup = [];

    public static function ofSite($siteID)
    {
        $index = new self();
        $fields = ['template_id', 'group_id', 'template_name', 'template_type', 'edit_date'];
        if (self::hasEngines()) {
            $fields[] = 'template_engine';
        }
        // Types and engines are a handful of texts: each row shares them.
        $shared = [];
        $last = 0;
        do {
            $rows = ee()->db->select(implode(', ', $fields))
                ->from('templates')
                ->where('site_id', (int) $siteID)
                ->where('template_id >', $last)
                ->order_by('template_id', 'asc')
                ->limit(self::CHUNK)
                ->get()
                ->result_array();
            foreach ($rows as $row) {
                $id = (int) $row['template_id'];
                $group = (int) $row['group_id'];
                $type = (string) $row['template_type'];
                $engine = isset($row['template_engine']) && $row['template_engine'] !== '' ? (string) $row['template_engine'] : null;
                $index->templates[$id] = [
                    $group,
                    (string) $row['template_name'],
                    isset($shared[$type]) ? $shared[$type] : ($shared[$type] = $type),
                    $engine === null ? null : (isset($shared[$engine]) ? $shared[$engine] : ($shared[$engine] = $engine)),
                    (int) $row['edit_date'],
                ];
                $index->byGroup[$group][] = $id;
                $last = $id;
            }
            $count = count($rows);
            unset($rows);
        } while ($count === self::CHUNK);
        return $index;
    }

    /** Templates have an engine from ExpressionEngine 7 on (a column of its own). */
    public static function hasEngines()
    {
        return defined('APP_VER') && version_compare(APP_VER, '7.0.0', '>=');
    }

    /** The ids of the groups' templates, the groups in the order given, each by name. */
    public function idsOfGroups(array $groupIDs)
    {
        $ids = [];
        foreach ($groupIDs as $groupID) {
            $ofGroup = isset($this->byGroup[$groupID]) ? $this->byGroup[$groupID] : [];
            $names = [];
            foreach ($ofGroup as $id) {
                $names[$id] = $this->templates[$id][self::NAME];
            }
            asort($names, SORT_STRING);
            foreach ($names as $id => $name) {
                $ids[] = $id;
            }
        }
        return $ids;
    }

    /**
     * The full rows of templates by id, as Records::template() reads them, in chunks of
     * CHUNK / 10 (their texts are the bulk of a site): $each is called with one row at a
     * time, in the order of $ids. An id gone since is left out.
     */
    public static function eachRow(array $ids, callable $each)
    {
        $size = intdiv(self::CHUNK, 10);
        for ($start = 0; $start < count($ids); $start += $size) {
            $chunk = array_slice($ids, $start, $size);
            $rows = [];
            foreach (self::rows($chunk) as $row) {
                $rows[(int) $row->template_id] = $row;
            }
            foreach ($chunk as $id) {
                if (isset($rows[$id])) {
                    $each($rows[$id]);
                    unset($rows[$id]);
                }
            }
            unset($rows);
        }
    }

    private static function rows(array $ids)
    {
        if (!$ids) {
            return [];
        }
        return ee()->db->select('template_id, group_id, template_name, template_type, refresh, edit_date, cache, '
            . 'allow_php, php_parse_location, hits, last_author_id, template_data')
            ->from('templates')
            ->where_in('template_id', $ids)
            ->get()
            ->result();
    }
}
