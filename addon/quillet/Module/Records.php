<?php

namespace Quillet\Module;

/**
 * The records the client reads: groups, templates, snippets and global variables.
 * Truth values go as "y"/"n" as ExpressionEngine keeps them; texts go as Base64.
 */
final class Records
{
    public static function group($group)
    {
        return ['id' => (int) $group->group_id, 'name' => (string) $group->group_name];
    }

    public static function template($template)
    {
        return [
            'id' => (int) $template->template_id,
            'group_id' => (int) $template->group_id,
            'name' => (string) $template->template_name,
            'type' => (string) $template->template_type,
            'cache_refresh' => (int) $template->refresh,
            'last_modified' => (int) $template->edit_date,
            'should_cache' => self::yn($template->cache),
            'allow_php' => self::yn($template->allow_php),
            'php_parse_output' => self::yn($template->php_parse_location === 'o'),
            'hits' => (int) $template->hits,
            'data' => base64_encode((string) $template->template_data),
        ];
    }

    /** A snippet or a global variable; $kind names its fields. */
    public static function item($item, PartialKind $kind)
    {
        return [
            'id' => (int) $item->{$kind->idField},
            'name' => (string) $item->{$kind->nameField},
            'data' => base64_encode((string) $item->{$kind->dataField}),
            'site_id' => (int) $item->site_id,
        ];
    }

    /**
     * What a model query finds. ExpressionEngine loads an item's file with the item, and
     * a name no file can carry (one ending in a line break, kept from before such names
     * were refused) stops its file system: the whole query fails. Then each item is
     * loaded on its own, and one that still fails stands as its database row, which has
     * the fields the records read: the listing answers, and the client leaves out what
     * it cannot show.
     *
     * @param callable $query function (): the model query's result
     * @param callable $rows  function (): the same items' database rows, in the same order
     * @param string   $model the model's name, to load one item by its id
     * @param string   $idField its id's field
     */
    public static function loadEach(callable $query, callable $rows, $model, $idField)
    {
        try {
            return $query();
        } catch (\Throwable $fault) {
            error_log('Quillet: ' . $model . 's that ExpressionEngine cannot load, listed as the database holds them: '
                . $fault->getMessage());
        }
        $items = [];
        foreach ($rows() as $row) {
            try {
                $items[] = ee('Model')->get($model, $row->$idField)->first() ?: $row;
            } catch (\Throwable $fault) {
                $items[] = $row;
            }
        }
        return $items;
    }

    private static function yn($value)
    {
        return ($value === true || $value === 'y') ? 'y' : 'n';
    }
}
