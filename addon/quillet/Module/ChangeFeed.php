<?php

namespace Quillet\Module;

/**
 * The change feed: "list_all" hands out a token, "changes_since" answers what changed on
 * the site since a token, and the next token.
 *
 * The add-on keeps nothing between requests, so a token holds what the next answer
 * compares with: when it was given (SiteState::$time), whose it is (site and member),
 * the groups whose templates the member could read then (their ids), the highest id of
 * each kind, and digests of the rest (the groups seen, their names and the site's
 * default; the ids of the templates, snippets and variables the member could read; those
 * ids with their edit dates). A digest that is the same now means that no item of its
 * kind was made, removed or dated anew, and that its list of ids is left out: an idle
 * site is answered with the next token alone, after one query per kind and a look at the
 * files' times.
 *
 * Which items changed is told by their edit dates, which ExpressionEngine keeps to the
 * second, as of the start of the request that saved them (the control panel's, or the
 * add-on's). A save in the same second as the token's leaves an item's date as it was,
 * and a save that began before the token was given may end after it: so an answer names
 * every item dated from the second before the token's on (SAME_SECOND), or, when a digest
 * says something changed, from OVERLAP seconds before it, and the client passes over the
 * records that did not change. Besides those: every item of a higher id than the token
 * knew (an item made from a file is dated as the file), the templates taken from their
 * files in this request, and every template of a group the member could not read
 * before. Snippets and variables saved in the control panel are dated as they are saved
 * (EditDates).
 *
 * A token is text for the client alone; one the add-on cannot read, or one of another
 * site or member, is refused (problem "invalid"), and the client starts again from
 * "list_all". Nothing in it grants anything: every answer is what the member may read
 * now.
 */
final class ChangeFeed
{
    /** Seconds an answer looks back before its token's time when something changed. */
    const OVERLAP = 60;
    /** ... and when nothing seemed to: the saves of the token's own second. */
    const SAME_SECOND = 1;
    const TOKEN_KEY = 'token';
    const PREFIX = 'q1.';
    const LONGEST_TOKEN = 8192;

    /** The partial kinds, by the answer's keys: [commands key, ids key, token prefix]. */
    const PARTIALS = [
        'snippets' => ['snippet_ids', 's'],
        'variables' => ['variable_ids', 'v'],
    ];

    private $access;
    private $groups;
    /** @var array "snippets" / "variables" => PartialCommands */
    private $partials;

    public function __construct(Access $access, GroupCommands $groups, PartialCommands $snippets, PartialCommands $variables)
    {
        $this->access = $access;
        $this->groups = $groups;
        $this->partials = ['snippets' => $snippets, 'variables' => $variables];
    }

    /** The site as the feed compares it, now (its files brought in first). */
    public function stateNow()
    {
        return SiteState::read($this->access, $this->groups, $this->partials);
    }

    /** The token that remembers $state. */
    public static function tokenOf(SiteState $state)
    {
        $token = [
            't' => $state->time,
            's' => $state->siteID,
            'm' => $state->memberID,
            'g' => self::ranges($state->readableGroups),
            'gd' => $state->groupsDigest(),
            'ti' => $state->templateIDsDigest(),
            'td' => $state->templatesDigest(),
            'tx' => $state->index->templates ? max(array_keys($state->index->templates)) : 0,
        ];
        foreach (self::PARTIALS as $key => list($idsKey, $prefix)) {
            $rows = $state->partials[$key]['rows'];
            $token[$prefix . 'x'] = $rows ? max(array_keys($rows)) : 0;
            $token[$prefix . 'r'] = $state->partials[$key]['readable'] ? 1 : 0;
            $token[$prefix . 'i'] = $state->partialIDsDigest($key);
            $token[$prefix . 'd'] = $state->partialsDigest($key);
        }
        return self::PREFIX . rtrim(strtr(base64_encode(json_encode($token)), '+/', '-_'), '=');
    }

    public function changesSince(Values $values)
    {
        $then = self::read($values->text(self::TOKEN_KEY));
        $now = $this->stateNow();
        if ($then['s'] !== $now->siteID || $then['m'] !== $now->memberID) {
            throw new Refusal(Problem::INVALID, Text::get('token_not_yours'));
        }
        $answer = [self::TOKEN_KEY => self::tokenOf($now)];

        $sameIDs = $now->templateIDsDigest() === $then['ti'];
        $same = $sameIDs && $now->templatesDigest() === $then['td'] && !$now->filesChanged;
        $since = $then['t'] - ($same ? self::SAME_SECOND : self::OVERLAP);
        $readBefore = array_flip(self::idsOfRanges($then['g']));
        $ids = [];
        foreach ($now->readableTemplates as $id) {
            $template = $now->index->templates[$id];
            if ($template[TemplateIndex::EDITED] >= $since || $id > $then['tx'] || isset($now->filesChanged[$id])
                || !isset($readBefore[$template[TemplateIndex::GROUP]])) {
                $ids[] = $id;
            }
        }
        $records = self::templateRecords($ids);
        if ($records) {
            $answer['templates'] = $records;
        }
        if (!$sameIDs) {
            $answer['template_ids'] = $now->readableTemplates;
        }
        if ($now->groupsDigest() !== $then['gd']) {
            $answer['groups'] = array_map([Records::class, 'group'], $now->visibleGroups);
            if ($now->defaultGroup !== null) {
                $answer['index'] = $now->defaultGroup;
            }
        }
        foreach (self::PARTIALS as $key => list($idsKey, $prefix)) {
            $rows = $now->partials[$key]['rows'];
            $ids = [];
            if ($now->partials[$key]['readable'] && !$then[$prefix . 'r']) {
                $ids = array_keys($rows);
            } else {
                $since = $then['t'] - ($now->partialsDigest($key) === $then[$prefix . 'd'] ? self::SAME_SECOND : self::OVERLAP);
                foreach ($rows as $id => $row) {
                    if ($row[2] >= $since || $id > $then[$prefix . 'x']) {
                        $ids[] = $id;
                    }
                }
            }
            $records = $this->partials[$key]->recordsOf($ids);
            if ($records) {
                $answer[$key] = $records;
            }
            if ($now->partialIDsDigest($key) !== $then[$prefix . 'i']) {
                $answer[$idsKey] = array_keys($rows);
            }
        }
        return $answer;
    }

    /** The records of these templates, each naming who saved it last when the site knows. */
    private static function templateRecords(array $ids)
    {
        $rows = [];
        TemplateIndex::eachRow($ids, function ($row) use (&$rows) {
            $rows[] = $row;
        });
        $authors = [];
        foreach ($rows as $row) {
            if ((int) $row->last_author_id > 0) {
                $authors[(int) $row->last_author_id] = true;
            }
        }
        $names = [];
        if ($authors) {
            foreach (ee()->db->select('member_id, screen_name')->from('members')
                ->where_in('member_id', array_keys($authors))->get()->result() as $member) {
                $names[(int) $member->member_id] = (string) $member->screen_name;
            }
        }
        $records = [];
        foreach ($rows as $row) {
            $record = Records::template($row);
            if (isset($names[(int) $row->last_author_id]) && $names[(int) $row->last_author_id] !== '') {
                $record['last_author'] = $names[(int) $row->last_author_id];
            }
            $records[] = $record;
        }
        return $records;
    }

    /** A token's contents, or a refusal of a token that is none of this add-on's. */
    private static function read($token)
    {
        $unreadable = new Refusal(Problem::INVALID, Text::get('token_unreadable'));
        if (strlen($token) > self::LONGEST_TOKEN || !preg_match('/\A' . preg_quote(self::PREFIX, '/') . '[A-Za-z0-9_-]+\z/', $token)) {
            throw $unreadable;
        }
        $json = base64_decode(strtr(substr($token, strlen(self::PREFIX)), '-_', '+/'), true);
        $fields = is_string($json) ? json_decode($json, true, 4) : null;
        if (!is_array($fields)) {
            throw $unreadable;
        }
        $expected = ['t' => 'integer', 's' => 'integer', 'm' => 'integer', 'g' => 'string', 'gd' => 'digest',
            'ti' => 'digest', 'td' => 'digest', 'tx' => 'integer'];
        foreach (self::PARTIALS as list($idsKey, $prefix)) {
            $expected += [$prefix . 'r' => 'integer', $prefix . 'i' => 'digest', $prefix . 'd' => 'digest',
                $prefix . 'x' => 'integer'];
        }
        foreach ($expected as $key => $kind) {
            $value = isset($fields[$key]) ? $fields[$key] : null;
            $fits = $kind === 'integer' ? is_int($value)
                : ($kind === 'digest' ? is_string($value) && preg_match('/\A[0-9a-f]{16}\z/', $value)
                    : is_string($value) && preg_match('/\A(\d+(-\d+)?(,\d+(-\d+)?)*)?\z/', $value));
            if (!$fits) {
                throw $unreadable;
            }
        }
        return $fields;
    }

    /** Ascending ids as "1-4,7,9-10". */
    private static function ranges(array $ids)
    {
        $parts = [];
        $count = count($ids);
        for ($i = 0; $i < $count; $i = $j + 1) {
            $j = $i;
            while ($j + 1 < $count && $ids[$j + 1] === $ids[$j] + 1) {
                $j++;
            }
            $parts[] = $j > $i ? $ids[$i] . '-' . $ids[$j] : (string) $ids[$i];
        }
        return implode(',', $parts);
    }

    /** The ids of ranges(), no more of them than a site has groups (a token is no command). */
    private static function idsOfRanges($text)
    {
        $ids = [];
        foreach ($text === '' ? [] : explode(',', $text) as $part) {
            $ends = explode('-', $part);
            for ($id = (int) $ends[0], $last = (int) end($ends); $id <= $last && count($ids) < 100000; $id++) {
                $ids[] = $id;
            }
        }
        return $ids;
    }
}
