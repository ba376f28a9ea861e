<?php

namespace Quillet\Module;

/**
 * Snippets and global variables of the session's site, and those shared by every
 * site of the install. Both kinds live as files beside the templates, which their
 * models keep in step.
 */
final class PartialCommands
{
    private $access;
    private $kind;

    public function __construct(Access $access, PartialKind $kind)
    {
        $this->access = $access;
        $this->kind = $kind;
    }

    /** True when the member may see this kind at all, as the control panel's page asks. */
    public function maySee()
    {
        return $this->access->isSuperAdmin() || (ee('Permission')->can('access_design') && ee('Permission')->hasAny(
            'can_create_' . $this->kind->right,
            'can_edit_' . $this->kind->right,
            'can_delete_' . $this->kind->right
        ));
    }

    /**
     * True when the member may read the items' texts: as the control panel opens a
     * snippet or variable only for a role that may edit them (its list shows their names
     * to a role that may only create or delete them, never their texts).
     */
    public function mayRead()
    {
        return $this->access->may('edit_' . $this->kind->right);
    }

    /**
     * The items whose texts the member may read, synced from their files first (the
     * model's loadAll(), as the control panel's list loads them: items whose files were
     * added or changed on disk come in), by name.
     */
    public function items()
    {
        if (!$this->mayRead()) {
            return [];
        }
        $kind = $this->kind;
        $sites = [0, $this->access->siteID()];
        try {
            $items = array_values(array_filter(ee('Model')->make($kind->model)->loadAll()->asArray(),
                function ($item) use ($sites) {
                    return in_array((int) $item->site_id, $sites, true);
                }));
            usort($items, function ($a, $b) use ($kind) {
                return strcmp((string) $a->{$kind->nameField}, (string) $b->{$kind->nameField});
            });
            return $items;
        } catch (\Throwable $fault) {
            // As for templates (Records::loadEach): the items are what the database holds.
            error_log('Quillet: the ' . $kind->table . ' files could not be synced: ' . $fault->getMessage());
        }
        return Records::loadEach(function () use ($kind, $sites) {
            return ee('Model')->get($kind->model)
                ->filter('site_id', 'IN', $sites)
                ->order($kind->nameField, 'asc')
                ->all()
                ->asArray();
        }, function () use ($kind, $sites) {
            return ee()->db->where_in('site_id', $sites)
                ->order_by($kind->nameField, 'asc')
                ->get($kind->table)
                ->result();
        }, $kind->model, $kind->idField);
    }

    /**
     * The items as the change feed compares them, texts left unread: [id => [name,
     * site id, edit date]] of those the member may read (none when they may read none).
     * Files edited, added or removed on disk are taken in first, as items() takes them,
     * but only when a file's time or name says so.
     */
    public function rows()
    {
        if (!$this->mayRead()) {
            return [];
        }
        $rows = $this->readRows();
        if ($this->filesDifferFrom($rows)) {
            $this->items();
            $rows = $this->readRows();
        }
        return $rows;
    }

    /** The records of the items of those ids (that the member may read). */
    public function recordsOf(array $ids)
    {
        if (!$ids || !$this->mayRead()) {
            return [];
        }
        $kind = $this->kind;
        $records = [];
        foreach (ee()->db->select($kind->idField . ', ' . $kind->nameField . ', ' . $kind->dataField . ', site_id')
            ->from($kind->table)
            ->where_in($kind->idField, array_values($ids))
            ->where_in('site_id', [0, $this->access->siteID()])
            ->get()
            ->result() as $row) {
            $records[] = Records::item($row, $kind);
        }
        return $records;
    }

    private function readRows()
    {
        $kind = $this->kind;
        $rows = [];
        foreach (ee()->db->select($kind->idField . ', ' . $kind->nameField . ', site_id, edit_date')
            ->from($kind->table)
            ->where_in('site_id', [0, $this->access->siteID()])
            ->order_by($kind->idField, 'asc')
            ->get()
            ->result_array() as $row) {
            $rows[(int) $row[$kind->idField]] = [(string) $row[$kind->nameField], (int) $row['site_id'], (int) $row['edit_date']];
        }
        return $rows;
    }

    /**
     * Whether loading the items would change something (as their models compare an
     * item with its file on load): a file newer than its item, an item without its
     * file, a file without its item.
     */
    private function filesDifferFrom(array $rows)
    {
        $folders = $this->kind->folders();
        if (!$folders) {
            return false;
        }
        $names = [];
        foreach ($rows as $row) {
            list($name, $siteID, $edited) = $row;
            $names[$name] = true;
            if (!isset($folders[$siteID]) || $name === '') {
                continue;
            }
            $mtime = @filemtime($folders[$siteID] . '/' . $name . '.html');
            if ($mtime === false || $mtime > $edited) {
                return true;
            }
        }
        foreach ($folders as $folder) {
            foreach (@scandir($folder, SCANDIR_SORT_NONE) ?: [] as $file) {
                if (substr($file, -5) !== '.html' || !is_file($folder . '/' . $file)) {
                    continue;
                }
                $name = substr($file, 0, -5);
                if (strlen($name) <= $this->kind->longestName && !isset($names[$name])) {
                    return true;
                }
            }
        }
        return false;
    }

    public function records()
    {
        $kind = $this->kind;
        return array_map(function ($item) use ($kind) {
            return Records::item($item, $kind);
        }, $this->items());
    }

    private function find(Values $values, $right)
    {
        if (!$this->maySee()) {
            throw new Refusal(Problem::NOT_FOUND, Text::get('item_not_found', $this->kind->label()));
        }
        $this->access->require($right . '_' . $this->kind->right);
        $item = ee('Model')->get($this->kind->model, $values->id($this->kind->idKey))
            ->filter('site_id', 'IN', [0, $this->access->siteID()])
            ->first();
        if (!$item) {
            throw new Refusal(Problem::NOT_FOUND, Text::get('item_not_found', $this->kind->label()));
        }
        return $item;
    }

    public function listItems(Values $values)
    {
        return [$this->kind->list => $this->records()];
    }

    public function readItem(Values $values)
    {
        $item = $this->find($values, 'edit');
        return [$this->kind->record => Records::item($item, $this->kind)];
    }

    public function createItem(Values $values)
    {
        $this->access->require('create_' . $this->kind->right);
        $item = ee('Model')->make($this->kind->model);
        $item->site_id = $this->access->siteID();
        $item->{$this->kind->nameField} = $values->name('name', $this->kind->record);
        $item->{$this->kind->dataField} = '';
        $item->edit_date = ee()->localize->now;
        Saving::validateAndSave($item);
        return [$this->kind->record => Records::item($item, $this->kind)];
    }

    public function renameItem(Values $values)
    {
        $item = $this->find($values, 'edit');
        $item->{$this->kind->nameField} = $values->name('name', $this->kind->record);
        $item->edit_date = ee()->localize->now;
        Saving::validateAndSave($item);
        return [];
    }

    /** Saves the item's text in one step (TextSave). */
    public function updateItem(Values $values)
    {
        $kind = $this->kind;
        $id = $values->id($kind->idKey);
        $text = $values->base64('data');
        $expected = TextSave::expected($values);
        $item = TextSave::save(
            [$kind->table, $kind->idField, $id],
            function () use ($values) {
                return $this->find($values, 'edit');
            },
            $kind->dataField,
            $expected,
            function ($item) use ($kind) {
                return new Refusal(null, Text::get('conflict', $kind->label()), [
                    'conflict' => true,
                    $kind->record => Records::item($item, $kind),
                ]);
            },
            function ($item) use ($kind, $text) {
                $item->{$kind->dataField} = $text;
                $item->edit_date = ee()->localize->now;
                Saving::validateAndSave($item);
            },
            $kind->label()
        );
        return [$kind->record => Records::item($item, $kind)];
    }

    public function deleteItem(Values $values)
    {
        $item = $this->find($values, 'delete');
        $item->delete();
        return [];
    }
}
