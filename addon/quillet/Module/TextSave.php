<?php

namespace Quillet\Module;

/**
 * Replaces the text of a template, snippet or global variable in one step that no other
 * save can come between, and, when the writer says what it built on ("expected_sha256":
 * the SHA-256 digests of those texts), only while the site still holds one of them.
 *
 * The step is one database transaction (ExpressionEngine's models use ee()->db's
 * connection, so their reads and writes are inside it):
 * 1. the item's row is locked: an update that sets its id to itself changes nothing
 *    but holds InnoDB's row lock until the end. Every other save of the row, the
 *    add-on's and the control panel's alike, waits here;
 * 2. the item is loaded fresh through its model, after the lock, so it is the last
 *    text saved. Loading takes a newer file of the item into the database (the model's
 *    own sync): that file's text is then the site's text;
 * 3. its digest is compared with the expected ones; when none matches nothing is
 *    written and the answer is a conflict with the item as the site holds it;
 * 4. it is saved through its model (validation, edit date, caches, its file) and, for
 *    a template, a revision is kept as the control panel's editor keeps one;
 * 5. the database must hold the text as saved: a server without strict SQL mode cuts a
 *    text too long for its column, or at a byte that is not UTF-8, and says nothing;
 * 6. where the site keeps the item as a file, the front end serves that file: the save
 *    stands only when the file holds the saved text (ServedFile).
 * When 5 or 6 fails, the file is put back, the transaction rolled back, and the save
 * refused.
 * Without expected digests step 3 is skipped: the save replaces whatever the site holds.
 */
final class TextSave
{
    /** What the status answer lists, so that the client sends its digests. */
    const CAPABILITY = 'conditional_save';
    const EXPECTED_KEY = 'expected_sha256';
    const MOST_EXPECTED = 8;

    /** The digests a save built on, or null for a save that replaces whatever is there. */
    public static function expected(Values $values)
    {
        return $values->digests(self::EXPECTED_KEY, self::MOST_EXPECTED);
    }

    /**
     * Saves in one step and yields the saved item.
     *
     * @param array $row        [table without prefix, id column, id] of the item's row
     * @param callable $load    function (): the item, loaded fresh, the member's rights checked
     * @param string $field     the model's text field, and its column
     * @param array|null $expected the digests the writer built on (null: none asked for)
     * @param callable $conflict function ($item): the Refusal answering a conflict
     * @param callable $write   function ($item): sets the new text and saves the item
     * @param string $label     what the item is called in messages ("template")
     */
    public static function save(array $row, callable $load, $field, $expected, callable $conflict,
                                callable $write, $label)
    {
        list($table, $idColumn, $id) = $row;
        $file = null;
        ee()->db->trans_begin();
        try {
            ee()->db->update($table, [$idColumn => $id], [$idColumn => $id]);
            $item = $load();
            if ($expected !== null && !self::matches((string) $item->$field, $expected)) {
                throw $conflict($item);
            }
            $file = ServedFile::before($item->getFilePath(), $item->$field);
            $write($item);
            $saved = (string) $item->$field;
            $kept = ee()->db->select($field)->where($idColumn, $id)->get($table)->row($field);
            if ((string) $kept !== $saved) {
                throw new Refusal(Problem::INVALID, Text::get('not_kept', $label, strlen((string) $kept), strlen($saved)));
            }
            $problem = $file === null ? null : $file->problem($saved);
            if ($problem !== null) {
                $undone = $file->restore();
                $file = null;
                throw new Refusal(null, Text::get('not_served', $label, $problem, $undone));
            }
            ee()->db->trans_commit();
            return $item;
        } catch (\Throwable $fault) {
            // The file first, while the row is still locked: a save waiting for the lock
            // must find the file as the database will be.
            if ($file !== null) {
                $file->restore();
            }
            ee()->db->trans_rollback();
            // A strict database server refuses a text it cannot keep as sent: data too
            // long for its column (1406), bytes its character set has not (1366).
            if (in_array(Dispatcher::databaseErrorNumber($fault), [1406, 1366], true)) {
                throw new Refusal(Problem::INVALID, Text::get('not_taken', $label));
            }
            throw $fault;
        }
    }

    private static function matches($text, array $expected)
    {
        $digest = hash('sha256', $text);
        foreach ($expected as $one) {
            if (hash_equals($digest, $one)) {
                return true;
            }
        }
        return false;
    }
}
