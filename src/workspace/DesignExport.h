/*
 * Declares the DesignExport class by name only, so other headers can refer to it.
 */
#pragma once

class DesignExport;
