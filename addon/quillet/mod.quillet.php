<?php

/**
 * The module's front-end class. Quillet works only inside the control panel, so the
 * module has no template tags; ExpressionEngine knows a module by this class.
 */
class Quillet
{
}
