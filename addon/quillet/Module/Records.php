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

    private static function yn($value)
    {
        return ($value === true || $value === 'y') ? 'y' : 'n';
    }
}
