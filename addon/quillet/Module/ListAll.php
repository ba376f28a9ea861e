<?php

namespace Quillet\Module;

/**
 * The answer of "list_all": every group the member sees with the templates they may read
 * in it, the snippets and global variables, the site's default group and a change token.
 * Everything that can refuse is done before the first byte goes out (the files brought in,
 * the groups and rights read, the snippets and variables listed); the templates are then
 * read a chunk at a time and written as they come (JSONStream), so the request holds a
 * chunk of texts, not the site.
 */
final class ListAll implements StreamedAnswer
{
    /** @var SiteState */
    private $state;
    /** @var array */
    private $snippets;
    /** @var array */
    private $variables;

    public function __construct(SiteState $state, array $snippets, array $variables)
    {
        $this->state = $state;
        $this->snippets = $snippets;
        $this->variables = $variables;
    }

    public function stream(JSONStream $out)
    {
        $state = $this->state;
        $readable = array_flip($state->readableGroups);
        $out->key('groups');
        $out->beginArray();
        // The templates in the order the groups are written; a group the member's role
        // sees but may not edit in shows none, as the template editor opens none of them.
        $order = [];
        foreach ($state->visibleGroups as $group) {
            if (isset($readable[(int) $group->group_id])) {
                $order[] = (int) $group->group_id;
            }
        }
        $ids = $state->index->idsOfGroups($order);
        $next = 0;
        foreach ($state->visibleGroups as $group) {
            $out->beginObject();
            $out->members(Records::group($group));
            $out->key('templates');
            $out->beginArray();
            $groupID = (int) $group->group_id;
            if (isset($readable[$groupID])) {
                $count = isset($state->index->byGroup[$groupID]) ? count($state->index->byGroup[$groupID]) : 0;
                $mine = array_slice($ids, $next, $count);
                $next += $count;
                TemplateIndex::eachRow($mine, function ($row) use ($out) {
                    $out->value(Records::template($row));
                });
            }
            $out->end();
            $out->end();
        }
        $out->end();
        $out->members([
            'variables' => $this->variables,
            'snippets' => $this->snippets,
            'site_name' => (string) ee()->config->item('site_short_name'),
        ]);
        // The default is named whenever the site has one: a member who does not see
        // that group is not told the site has none.
        if ($state->defaultGroup !== null) {
            $out->members(['index' => $state->defaultGroup]);
        }
        $out->members([ChangeFeed::TOKEN_KEY => ChangeFeed::tokenOf($state)]);
    }
}
