<?php

namespace Quillet\Module;

/**
 * The site's template files brought into its database as ExpressionEngine brings them
 * when the Template Manager opens (its template library's sync_from_files(), then every
 * template model as it loads), but reading only what changed:
 * - a folder GROUP.group without its group, and a file in a group's folder without its
 *   template, become a group and a template, made through the models with the values
 *   ExpressionEngine gives them (dated now, by this member, with a revision where the
 *   site keeps them), after the same checks of their names; a group folder without an
 *   "index" template gets one, empty;
 * - a template whose file is newer than its edit date, or missing, is loaded through its
 *   model, whose own load takes the file's text in (dated as the file) or writes the
 *   file again.
 * Only the files' times are read for the rest: a site of 10,000 templates costs a stat
 * of each file, not 10,000 models.
 */
final class TemplateFiles
{
    /** The database keeps names of at most this many bytes. */
    const LONGEST_NAME = 50;

    /** @var int */
    private $siteID;
    /** @var string the site's folder of template files, with a trailing "/" */
    private $folder;
    /** @var array type "\0" engine => file extension */
    private $extensions = [];

    private function __construct($siteID, $folder)
    {
        $this->siteID = (int) $siteID;
        $this->folder = $folder;
    }

    /**
     * Brings the files of the session's site in and answers the site's templates as the
     * database then holds them, with the ids of those that changed on the way (made, or
     * taken from their files).
     *
     * @return array [TemplateIndex, [template id => true, ...]]
     */
    public static function bringIn($siteID)
    {
        $index = TemplateIndex::ofSite($siteID);
        $shortName = (string) ee()->config->item('site_short_name');
        if (ee()->config->item('save_tmpl_files') !== 'y' || $shortName === '' || !defined('PATH_TMPL')) {
            return [$index, []];
        }
        $files = new self($siteID, PATH_TMPL . $shortName . '/');
        ee()->load->library('api');
        ee()->legacy_api->instantiate('template_structure');
        $changed = [];
        try {
            if ($files->makeWhatTheFolderAdds($index, false)) {
                // Two requests that find the same new file (two volumes asking what changed)
                // must not both make its template: one makes it, the other finds it made.
                $lock = self::lock();
                $before = $index;
                $index = TemplateIndex::ofSite($siteID);
                if ($files->makeWhatTheFolderAdds($index, true)) {
                    $index = TemplateIndex::ofSite($siteID);
                }
                if ($lock) {
                    flock($lock, LOCK_UN);
                    fclose($lock);
                }
                foreach ($index->templates as $id => $template) {
                    if (!isset($before->templates[$id])) {
                        $changed[$id] = true;
                    }
                }
            }
            $changed += $files->takeChangedFiles($index);
        } catch (\Throwable $fault) {
            // A name no file can carry (one that ends in a line break, kept from before
            // the add-on refused such names) stops ExpressionEngine's file system. The
            // listing is what the database holds; the client leaves out what it cannot
            // show.
            error_log('Quillet: the template files could not be synced: ' . $fault->getMessage());
        }
        return [$index, $changed];
    }

    /** An exclusive lock of the add-on's among the site's cache files, or null where there is none. */
    private static function lock()
    {
        $folder = rtrim((string) PATH_CACHE, '/') . '/quillet';
        if (!is_dir($folder)) {
            @mkdir($folder, 0777, true);
        }
        $lock = @fopen($folder . '/files.lock', 'c');
        if ($lock && flock($lock, LOCK_EX)) {
            return $lock;
        }
        return null;
    }

    /**
     * The groups of folders and the templates of files the database lacks, made as
     * sync_from_files() makes them ($make), or only looked for. True when anything was
     * (or would be) made.
     */
    private function makeWhatTheFolderAdds(TemplateIndex $index, $make)
    {
        $groups = ee()->db->select('group_id, group_name')
            ->from('template_groups')
            ->where('site_id', $this->siteID)
            ->order_by('group_id', 'desc')
            ->get()
            ->result_array();
        // By folder name; of two groups of one name the older one, as ExpressionEngine
        // takes it.
        $groupOfFolder = [];
        foreach ($groups as $group) {
            $groupOfFolder[$group['group_name'] . '.group'] = (int) $group['group_id'];
        }
        $namesOf = [];
        foreach ($index->templates as $template) {
            $namesOf[$template[TemplateIndex::GROUP]][$template[TemplateIndex::NAME]] = true;
        }
        $made = false;
        foreach ($this->groupFolders() as $folder) {
            $groupName = substr($folder, 0, -strlen('.group'));
            if (strlen($groupName) > self::LONGEST_NAME || !preg_match('#^[a-zA-Z0-9_\-]+$#i', $groupName)) {
                continue;
            }
            if (isset($groupOfFolder[$folder])) {
                $groupID = $groupOfFolder[$folder];
                $names = isset($namesOf[$groupID]) ? $namesOf[$groupID] : [];
            } else {
                if (!ee()->legacy_api->is_url_safe($groupName) || in_array($groupName, ['act', 'css', 'js'], true)) {
                    continue;
                }
                if (!$make) {
                    return true;
                }
                $group = ee('Model')->make('TemplateGroup', [
                    'group_name' => $groupName,
                    'is_site_default' => 'n',
                    'site_id' => $this->siteID,
                ])->save();
                $groupID = (int) $group->group_id;
                $groupOfFolder[$folder] = $groupID;
                $names = [];
                $made = true;
            }
            foreach ($this->templateFiles($folder) as $file) {
                $info = $this->fileInfo($file);
                if ($info === null || self::hasName($names, $info['name'])) {
                    continue;
                }
                if (!ee()->legacy_api->is_url_safe($info['name']) || strlen($info['name']) > self::LONGEST_NAME) {
                    continue;
                }
                if (!$make) {
                    return true;
                }
                $data = [
                    'group_id' => $groupID,
                    'template_name' => $info['name'],
                    'template_type' => $info['type'],
                    'template_data' => (string) @file_get_contents($this->folder . $folder . '/' . $file),
                    'edit_date' => ee()->localize->now,
                    'last_author_id' => (int) ee()->session->userdata('member_id'),
                    'site_id' => $this->siteID,
                ];
                if (TemplateIndex::hasEngines()) {
                    $data['template_engine'] = $info['engine'];
                }
                $this->makeTemplate($data);
                $names[$info['name']] = true;
                $made = true;
            }
            if (!self::hasName($names, 'index')) {
                if (!$make) {
                    return true;
                }
                $this->makeTemplate([
                    'group_id' => $groupID,
                    'template_name' => 'index',
                    'template_data' => '',
                    'edit_date' => ee()->localize->now,
                    'last_author_id' => (int) ee()->session->userdata('member_id'),
                    'site_id' => $this->siteID,
                ]);
                $made = true;
            }
        }
        return $made;
    }

    private function makeTemplate(array $data)
    {
        try {
            $template = ee('Model')->make('Template', $data)->save();
            $template->saveNewTemplateRevision();
        } catch (\Exception $fault) {
            // As ExpressionEngine does: a name the database cannot keep is left out.
            error_log('Quillet: the template file ' . $data['template_name'] . ' could not be taken in: ' . $fault->getMessage());
        }
    }

    /**
     * The templates whose files are newer than their edit dates, or gone, loaded through
     * their models (which take the files in, or write them again).
     *
     * @return array [template id => true, ...] of the templates whose texts changed
     */
    private function takeChangedFiles(TemplateIndex $index)
    {
        $folderOfGroup = [];
        foreach (ee()->db->select('group_id, group_name')->from('template_groups')
            ->where('site_id', $this->siteID)->get()->result_array() as $group) {
            $folderOfGroup[(int) $group['group_id']] = $this->folder . $group['group_name'] . '.group/';
        }
        $changed = [];
        foreach ($index->templates as $id => $template) {
            $groupID = $template[TemplateIndex::GROUP];
            $extension = $this->extension($template[TemplateIndex::TYPE], $template[TemplateIndex::ENGINE]);
            if (!isset($folderOfGroup[$groupID]) || $extension === '' || $template[TemplateIndex::NAME] === '') {
                continue; // ExpressionEngine keeps no file of it
            }
            $path = $folderOfGroup[$groupID] . $template[TemplateIndex::NAME] . $extension;
            $mtime = @filemtime($path);
            if ($mtime !== false && $mtime <= $template[TemplateIndex::EDITED]) {
                continue;
            }
            try {
                $model = ee('Model')->get('Template', $id)->first();
            } catch (\Throwable $fault) {
                error_log('Quillet: the template ' . $id . ' could not be synced with its file: ' . $fault->getMessage());
                continue;
            }
            if ($model && $mtime !== false) {
                $index->templates[$id][TemplateIndex::EDITED] = (int) $model->edit_date;
                $changed[$id] = true;
            }
            unset($model);
        }
        return $changed;
    }

    /** The folders of the site's folder whose names end in ".group", as the sync reads them. */
    private function groupFolders()
    {
        $folders = [];
        foreach (self::entries(rtrim($this->folder, '/')) as $entry) {
            if (substr($entry, -6) === '.group' && is_dir($this->folder . $entry)) {
                $folders[] = $entry;
            }
        }
        return $folders;
    }

    /** The files of a group's folder that may be templates (not folders, not "._" files, with a dot past the first byte). */
    private function templateFiles($folder)
    {
        $files = [];
        foreach (self::entries($this->folder . $folder) as $entry) {
            if (is_dir($this->folder . $folder . '/' . $entry) || strncmp($entry, '._', 2) === 0
                || !strrpos($entry, '.')) {
                continue;
            }
            $files[] = $entry;
        }
        return $files;
    }

    /** A folder's entries but "." and ".." (and names of dots only), dot files included. */
    private static function entries($path)
    {
        $names = @scandir($path, SCANDIR_SORT_NONE);
        if (!is_array($names)) {
            return [];
        }
        return array_values(array_filter($names, function ($name) {
            return trim($name, '.') !== '';
        }));
    }

    /**
     * A file's template name, type and engine, as ExpressionEngine reads them from its
     * extension (7: the longest extension it knows, engines' among them; 6: the part
     * after the last dot, any case); null for a file that is no template.
     */
    private function fileInfo($file)
    {
        $structure = ee()->api_template_structure;
        if (method_exists($structure, 'get_template_file_info')) {
            $info = $structure->get_template_file_info($file);
            return $info ?: null;
        }
        $extension = strtolower(ltrim((string) strrchr($file, '.'), '.'));
        $type = array_search('.' . $extension, $structure->file_extensions);
        if ($type === false) {
            return null;
        }
        return ['name' => substr($file, 0, -(strlen($extension) + 1)), 'type' => $type, 'engine' => null];
    }

    /** Whether a template of that name is among $names, compared as ExpressionEngine's sync compares them. */
    private static function hasName(array $names, $name)
    {
        if (isset($names[$name])) {
            return true;
        }
        // Its comparison is PHP's loose one, under which "1e1" and "10" are one name.
        if (is_numeric($name)) {
            foreach ($names as $other => $yes) {
                if (is_numeric((string) $other) && $other == $name) {
                    return true;
                }
            }
        }
        return false;
    }

    private function extension($type, $engine)
    {
        $key = $type . "\0" . $engine;
        if (!isset($this->extensions[$key])) {
            $structure = ee()->api_template_structure;
            $this->extensions[$key] = TemplateIndex::hasEngines()
                ? (string) $structure->file_extensions($type, $engine)
                : (string) $structure->file_extensions($type);
        }
        return $this->extensions[$key];
    }
}
