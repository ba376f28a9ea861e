<?php

namespace Quillet\Module;

/**
 * Carries out one command for the member of the current control-panel session and
 * shapes its answer. The command table is data: each command names the handler that
 * serves it and whether it changes the site (and so must come as a POST, whose XID
 * ExpressionEngine has checked).
 */
final class Dispatcher
{
    /** command => [handler, method, changes the site] */
    const COMMANDS = [
        'logout' => ['site', 'logout', true],
        'status' => ['site', 'status', false],
        'list_all' => ['site', 'listAll', false],
        'create_xid' => ['site', 'createXID', false],
        'list_groups' => ['groups', 'listGroups', false],
        'rename_group' => ['groups', 'renameGroup', true],
        'delete_group' => ['groups', 'deleteGroup', true],
        'create_group' => ['groups', 'createGroup', true],
        'list_templates_for_group' => ['templates', 'listTemplatesForGroup', false],
        'read_template_data' => ['templates', 'readTemplateData', false],
        'update_template' => ['templates', 'updateTemplate', true],
        'delete_template' => ['templates', 'deleteTemplate', true],
        'create_template' => ['templates', 'createTemplate', true],
        'move_template' => ['templates', 'moveTemplate', true],
        'rename_template' => ['templates', 'renameTemplate', true],
        'set_php' => ['templates', 'setPHP', true],
        'set_caching' => ['templates', 'setCaching', true],
        'set_site_default' => ['groups', 'setSiteDefault', true],
        'set_type' => ['templates', 'setType', true],
        'set_hits' => ['templates', 'setHits', true],
        'list_snippets' => ['snippets', 'listItems', false],
        'rename_snippet' => ['snippets', 'renameItem', true],
        'delete_snippet' => ['snippets', 'deleteItem', true],
        'create_snippet' => ['snippets', 'createItem', true],
        'update_snippet' => ['snippets', 'updateItem', true],
        'read_snippet_data' => ['snippets', 'readItem', false],
        'list_variables' => ['variables', 'listItems', false],
        'rename_variable' => ['variables', 'renameItem', true],
        'delete_variable' => ['variables', 'deleteItem', true],
        'create_variable' => ['variables', 'createItem', true],
        'update_variable' => ['variables', 'updateItem', true],
        'read_variable_data' => ['variables', 'readItem', false],
        'browser_login' => ['site', 'browserLogin', true],
    ];

    /** @var array handler name => object */
    private $handlers;

    public function __construct(Access $access)
    {
        $groups = new GroupCommands($access);
        $templates = new TemplateCommands($access, $groups);
        $snippets = new PartialCommands($access, PartialKind::snippet());
        $variables = new PartialCommands($access, PartialKind::variable());
        $this->handlers = [
            'site' => new SiteCommands($access, $groups, $templates, $snippets, $variables),
            'groups' => $groups,
            'templates' => $templates,
            'snippets' => $snippets,
            'variables' => $variables,
        ];
    }

    /**
     * The answer's own keys: "success", on failure "error" (and what the refusal carries),
     * and the command's.
     */
    public function run(ModuleRequest $request)
    {
        if ($request->fault !== null) {
            return self::refused($request->fault);
        }
        if (!isset(self::COMMANDS[$request->command])) {
            return self::refused('Unknown command: ' . $request->command);
        }
        list($handler, $method, $changes) = self::COMMANDS[$request->command];
        if ($changes && $request->method !== 'POST') {
            return self::refused('The command ' . $request->command . ' changes the site and must be sent as POST.');
        }
        try {
            return ['success' => true] + $this->handlers[$handler]->$method(new Values($request->data));
        } catch (Refusal $refusal) {
            return self::refused($refusal->getMessage()) + $refusal->members();
        } catch (\Throwable $fault) {
            return self::refused('The site could not carry out ' . $request->command . ': ' . self::firstLine($fault->getMessage()));
        }
    }

    /**
     * The first line of an error ExpressionEngine raised, as text: a database error goes
     * on with the whole statement (a template's text among it) in HTML.
     */
    private static function firstLine($message)
    {
        $line = preg_split('/<br\s*\/?>|\r|\n/i', (string) $message, 2)[0];
        return trim(html_entity_decode(strip_tags($line), ENT_QUOTES, 'UTF-8'));
    }

    public static function refused($message)
    {
        return ['success' => false, 'error' => $message];
    }
}
