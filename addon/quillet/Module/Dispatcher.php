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
    /**
     * command => [handler, method, changes the site, what else the method takes after the
     * command's values]
     */
    const COMMANDS = [
        'logout' => ['site', 'logout', true],
        'status' => ['site', 'status', false],
        'list_all' => ['site', 'listAll', false],
        'changes_since' => ['site', 'changesSince', false],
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
        'set_php' => ['templates', 'setSetting', true, 'php'],
        'set_caching' => ['templates', 'setSetting', true, 'caching'],
        'set_site_default' => ['groups', 'setSiteDefault', true],
        'set_type' => ['templates', 'setSetting', true, 'type'],
        'set_hits' => ['templates', 'setSetting', true, 'hits'],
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
        'switch_site' => ['site', 'switchSite', true],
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
     * The answer's own keys: "success", on failure "error" and "problem" (and what the
     * refusal carries), and the command's; or the answer to be streamed (StreamedAnswer).
     */
    public function run(ModuleRequest $request)
    {
        if ($request->fault !== null) {
            return self::refusal($request->fault);
        }
        if (!isset(self::COMMANDS[$request->command])) {
            return self::refusal(new Refusal(Problem::INVALID, Text::get('unknown_command')));
        }
        $row = self::COMMANDS[$request->command];
        list($handler, $method, $changes) = $row;
        if ($changes && $request->method !== 'POST') {
            return self::refusal(new Refusal(Problem::INVALID, Text::get('must_post', $request->command)));
        }
        try {
            $answer = $this->handlers[$handler]->$method(new Values($request->data), ...array_slice($row, 3));
            return $answer instanceof StreamedAnswer ? $answer : ['success' => true] + $answer;
        } catch (Refusal $refusal) {
            return self::refusal($refusal);
        } catch (\Throwable $fault) {
            return self::refusal(new Refusal(null, Text::get('could_not', $request->command, self::whatWentWrong($fault))));
        }
    }

    /**
     * What an error ExpressionEngine or PHP raised says in an answer. Never its own text:
     * a database error goes on with the whole statement (a template's text among it) and
     * its file, and the database's own message may quote the values sent; a PHP error
     * names server paths. The error goes to PHP's error log instead, where the site's
     * owner reads it.
     */
    public static function whatWentWrong(\Throwable $fault)
    {
        error_log('Quillet: ' . get_class($fault) . ': ' . $fault->getMessage() . ' in ' . $fault->getFile() . ':' . $fault->getLine());
        $number = self::databaseErrorNumber($fault);
        return $number === null ? Text::get('internal_error') : Text::get('database_error', $number);
    }

    /** The number of the database error a fault is, or null when it is none. */
    public static function databaseErrorNumber(\Throwable $fault)
    {
        if ($fault instanceof \mysqli_sql_exception) {
            return (int) $fault->getCode();
        }
        if ($fault instanceof \PDOException && isset($fault->errorInfo[1]) && is_numeric($fault->errorInfo[1])) {
            return (int) $fault->errorInfo[1];
        }
        // ExpressionEngine raises its database errors as plain exceptions: PDO's message
        // ("SQLSTATE[22001]: String data, right truncated: 1406 Data too long ...") or
        // its own ("<b>Error number</b>: 1406").
        $message = strip_tags((string) $fault->getMessage());
        if (preg_match('/\ASQLSTATE\[[0-9A-Z]{5}\]:[^:]*:\s*(\d+)/', $message, $number)
            || preg_match('/Error number:\s*(\d+)/i', $message, $number)) {
            return (int) $number[1];
        }
        return null;
    }

    /** The answer of a refusal: its message, its kind and what more it carries. */
    public static function refusal(Refusal $refusal)
    {
        $answer = ['success' => false, 'error' => $refusal->getMessage()];
        if ($refusal->problem() !== null) {
            $answer['problem'] = $refusal->problem();
        }
        return $answer + $refusal->members();
    }
}
