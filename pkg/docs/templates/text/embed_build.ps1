param(
    [string]$ZevoRoot = "",
    [string]$Cxx = ""
)

$ErrorActionPreference = "Stop"
if (Get-Variable -Name PSNativeCommandUseErrorActionPreference -ErrorAction SilentlyContinue) { $PSNativeCommandUseErrorActionPreference = $false }

function Resolve-Cxx([string]$Requested) {
    $onWindows = $IsWindows -or $env:OS -eq "Windows_NT"
    $candidates = @($Requested)
    if ($onWindows) { $candidates += "C:\msys64\mingw64\bin\g++.exe" }
    $candidates += @("c++", "g++", "clang++")
    foreach ($candidate in $candidates) {
        if ([string]::IsNullOrWhiteSpace($candidate)) { continue }
        if (Test-Path -LiteralPath $candidate) { return (Resolve-Path -LiteralPath $candidate).Path }
        $command = Get-Command $candidate -ErrorAction SilentlyContinue
        if ($command) { return $command.Source }
    }
    throw "C++ compiler not found. Pass -Cxx or install c++/g++/clang++."
}

if ([string]::IsNullOrWhiteSpace($ZevoRoot)) {
    $ZevoRoot = if ($env:ZEVO_ROOT) { $env:ZEVO_ROOT } else { Split-Path -Parent $PSScriptRoot }
}
$ZevoRoot = (Resolve-Path -LiteralPath $ZevoRoot).Path

$CxxPath = Resolve-Cxx $Cxx
$outDir = Join-Path $PSScriptRoot "build"
if (-not (Test-Path -LiteralPath $outDir)) { New-Item -ItemType Directory -Path $outDir | Out-Null }
$exeName = if ($IsWindows -or $env:OS -eq "Windows_NT") { "{{name}}_host.exe" } else { "{{name}}_host" }
$exe = Join-Path $outDir $exeName
$log = Join-Path $outDir "compile.log"
$extraArgs = @()
if ($IsLinux) { $extraArgs += "-ldl" }

$savedPreference = $ErrorActionPreference
$ErrorActionPreference = "Continue"
& $CxxPath -std=c++17 -O2 -I $ZevoRoot (Join-Path $PSScriptRoot "host/main.cpp") (Join-Path $ZevoRoot "zevo_ffi.cpp") (Join-Path $ZevoRoot "gc.cpp") -o $exe @extraArgs > $log 2>&1
$exitCode = $LASTEXITCODE
$ErrorActionPreference = $savedPreference

if ($exitCode -ne 0) {
    Get-Content -LiteralPath $log -Raw | Write-Output
    throw "host build failed"
}
Write-Output "[OK] built $exe"
