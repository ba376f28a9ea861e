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

    /** The items whose texts the member may read, synced from their files first, by name. */
    public function items()
    {
        if (!$this->mayRead()) {
            return [];
        }
        $kind = $this->kind;
        $sites = [0, $this->access->siteID()];
        try {
            // Picks up items whose files were added or changed on disk.
            ee('Model')->make($kind->model)->loadAll();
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
