<?php

namespace Quillet\Module;

/**
 * The extension hooks the add-on answers module requests from, registered by the
 * installer and by the extension itself (the Add-Ons page may install either).
 */
final class Hooks
{
    const METHODS = [
        // Early, so that a refused POST is answered before other add-ons run.
        ['hook' => 'sessions_end', 'method' => 'sessions_end', 'priority' => 1],
        ['hook' => 'core_boot', 'method' => 'core_boot', 'priority' => 1],
        // The control panel's editors saving over a newer text (EditorGuard): the last
        // comparison as late as possible, just before the write.
        ['hook' => 'before_template_update', 'method' => 'before_template_update', 'priority' => 10],
        ['hook' => 'after_template_save', 'method' => 'after_template_save', 'priority' => 1],
        ['hook' => 'before_snippet_update', 'method' => 'before_snippet_update', 'priority' => 10],
        ['hook' => 'after_snippet_save', 'method' => 'after_snippet_save', 'priority' => 1],
        ['hook' => 'before_global_variable_update', 'method' => 'before_global_variable_update', 'priority' => 10],
        ['hook' => 'after_global_variable_save', 'method' => 'after_global_variable_save', 'priority' => 1],
    ];

    public static function register($version)
    {
        foreach (self::METHODS as $method) {
            $row = [
                'class' => 'Quillet_ext',
                'method' => $method['method'],
                'hook' => $method['hook'],
                'settings' => serialize([]),
                'priority' => $method['priority'],
                'version' => $version,
                'enabled' => 'y',
            ];
            $existing = ee('Model')->get('Extension')
                ->filter('class', 'Quillet_ext')
                ->filter('hook', $method['hook'])
                ->first();
            if ($existing) {
                $existing->set($row)->save();
            } else {
                ee('Model')->make('Extension', $row)->save();
            }
        }
    }

    public static function unregister()
    {
        ee('Model')->get('Extension')->filter('class', 'Quillet_ext')->delete();
    }
}
