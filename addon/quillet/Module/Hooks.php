<?php

namespace Quillet\Module;

/**
 * The extension hooks the add-on answers through (Quillet_ext), as ExpressionEngine's
 * Installer takes them in its $methods: the module's installer and the extension both
 * declare these (see upd.quillet.php for which of them registers them on 6 and on 7).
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
}
