<div class="panel">
    <div class="panel-heading">
        <div class="title-bar title-bar--large">
            <h3 class="title-bar__title"><?=lang('quillet_module_name')?></h3>
        </div>
    </div>
    <div class="panel-body">
        <?=$overview?>
        <?php $this->embed('ee:_shared/table', $table); ?>
    </div>
</div>
